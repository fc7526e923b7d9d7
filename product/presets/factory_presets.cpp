/*
 * Holds the factory bank as a constant table of sixteen named presets, each set in display units,
 * and converts one preset's settings into plain parameter values. A caller takes a preset from
 * factory_presets and passes its settings to plain_values, which pairs every field with its
 * parameter id. Percent fields go through fraction_of_percent, the cuts through cut_position and
 * Length through length_position, the same calls the text parsers make, so a preset lands where
 * typing its numbers would; wet gain and rate are copied unchanged.
 */
#include "product/presets/factory_presets.h"

#include "product/params/param_units.h"

namespace nivora::product {
namespace {

// Length is the time the tail takes to fall by 30 dB, so a room's RT60 is twice its Length (below
// about 200 ms the bands' own ringing sets the pace instead).
// Tone near 86 % leaves every band decaying alike; lower darkens the tail as it fades. Rate is
// how often each band's sparkle is drawn anew (fast: smooth and diffuse; slow: tones that hang),
// Decay how it fades between draws (negative: it swells), Density how many of the loudest sound.
// Every preset's cuts leave 400 Hz..3 kHz open: the middle of the spectrum always sounds.
// clang-format off
constexpr std::array<FactoryPreset, 16> presets{{
    {"Small Room",
     {.mix_percent = 25, .wet_gain_db = 0, .width_percent = 80,
      .low_cut_hz = 120, .high_cut_hz = 9000, .length_ms = 250, .tone_percent = 72,
      .rate_hz = 40, .decay_percent = 0, .density_percent = 100, .shimmer_percent = 0}},
    {"Vocal Shimmer",
     {.mix_percent = 22, .wet_gain_db = 0, .width_percent = 100,
      .low_cut_hz = 250, .high_cut_hz = 12000, .length_ms = 1400, .tone_percent = 88,
      .rate_hz = 12, .decay_percent = 10, .density_percent = 90, .shimmer_percent = 25}},
    {"Ambient Wash",
     {.mix_percent = 45, .wet_gain_db = 0, .width_percent = 100,
      .low_cut_hz = 80, .high_cut_hz = 10000, .length_ms = 10000, .tone_percent = 76,
      .rate_hz = 4, .decay_percent = -10, .density_percent = 100, .shimmer_percent = 15}},
    {"Frozen Pad",
     {.mix_percent = 50, .wet_gain_db = -6, .width_percent = 100,
      .low_cut_hz = 100, .high_cut_hz = 8000, .length_ms = infinite_length_ms, .tone_percent = 86,
      .rate_hz = 2, .decay_percent = -10, .density_percent = 80, .shimmer_percent = 20}},
    {"Drum Room",
     {.mix_percent = 20, .wet_gain_db = 0, .width_percent = 90,
      .low_cut_hz = 150, .high_cut_hz = 8000, .length_ms = 400, .tone_percent = 75,
      .rate_hz = 60, .decay_percent = 20, .density_percent = 100, .shimmer_percent = 0}},
    {"Guitar Sparkle",
     {.mix_percent = 30, .wet_gain_db = 0, .width_percent = 100,
      .low_cut_hz = 300, .high_cut_hz = 16000, .length_ms = 2200, .tone_percent = 92,
      .rate_hz = 8, .decay_percent = 40, .density_percent = 60, .shimmer_percent = 35}},
    {"Subtle Widener",
     {.mix_percent = 15, .wet_gain_db = 0, .width_percent = 100,
      .low_cut_hz = 250, .high_cut_hz = 14000, .length_ms = 90, .tone_percent = 86,
      .rate_hz = 50, .decay_percent = 0, .density_percent = 100, .shimmer_percent = 0}},
    {"Dark Hall",
     {.mix_percent = 30, .wet_gain_db = 0, .width_percent = 100,
      .low_cut_hz = 60, .high_cut_hz = 4500, .length_ms = 3000, .tone_percent = 45,
      .rate_hz = 15, .decay_percent = 0, .density_percent = 100, .shimmer_percent = 0}},
    {"Bright Shimmer",
     {.mix_percent = 40, .wet_gain_db = 0, .width_percent = 100,
      .low_cut_hz = 200, .high_cut_hz = 20000, .length_ms = 4500, .tone_percent = 95,
      .rate_hz = 6, .decay_percent = 10, .density_percent = 85, .shimmer_percent = 70}},
    {"Short Slap",
     {.mix_percent = 20, .wet_gain_db = 0, .width_percent = 70,
      .low_cut_hz = 150, .high_cut_hz = 7000, .length_ms = 70, .tone_percent = 80,
      .rate_hz = 80, .decay_percent = 0, .density_percent = 100, .shimmer_percent = 0}},
    {"Piano Hall",
     {.mix_percent = 25, .wet_gain_db = 0, .width_percent = 100,
      .low_cut_hz = 50, .high_cut_hz = 12000, .length_ms = 1800, .tone_percent = 80,
      .rate_hz = 20, .decay_percent = 0, .density_percent = 100, .shimmer_percent = 0}},
    {"Crystal Glitter",
     {.mix_percent = 35, .wet_gain_db = 2, .width_percent = 100,
      .low_cut_hz = 400, .high_cut_hz = 18000, .length_ms = 3500, .tone_percent = 95,
      .rate_hz = 3, .decay_percent = 60, .density_percent = 35, .shimmer_percent = 50}},
    {"Reverse Swell",
     {.mix_percent = 40, .wet_gain_db = 6, .width_percent = 100,
      .low_cut_hz = 100, .high_cut_hz = 12000, .length_ms = 2500, .tone_percent = 80,
      .rate_hz = 3, .decay_percent = -30, .density_percent = 90, .shimmer_percent = 0}},
    {"Snare Bloom",
     {.mix_percent = 25, .wet_gain_db = 0, .width_percent = 100,
      .low_cut_hz = 180, .high_cut_hz = 10000, .length_ms = 800, .tone_percent = 78,
      .rate_hz = 35, .decay_percent = 15, .density_percent = 100, .shimmer_percent = 0}},
    {"Lo-Fi Cloud",
     {.mix_percent = 40, .wet_gain_db = 0, .width_percent = 90,
      .low_cut_hz = 200, .high_cut_hz = 3000, .length_ms = 5000, .tone_percent = 55,
      .rate_hz = 1.5, .decay_percent = 20, .density_percent = 50, .shimmer_percent = 0}},
    {"Octave Choir",
     {.mix_percent = 35, .wet_gain_db = 0, .width_percent = 100,
      .low_cut_hz = 150, .high_cut_hz = 15000, .length_ms = 6000, .tone_percent = 88,
      .rate_hz = 5, .decay_percent = -10, .density_percent = 100, .shimmer_percent = 90}},
}};
// clang-format on

} // namespace

// A span over the namespace-scope constexpr array, so it stays valid for the whole program; it
// holds the sixteen presets in the order written above, which is the order callers see them in.
std::span<const FactoryPreset> factory_presets() {
    return presets;
}

// Works per field, with no clamping of its own: Small Room's 120 Hz low cut becomes
// cut_position(120), the value parse_cut_frequency returns for the text "120 Hz", and its 250 ms
// Length becomes length_position(250), as for "250 ms". Negative decay percents such as Reverse
// Swell's -30 go to fraction_of_percent as they are, and Frozen Pad's infinite_length_ms reaches
// length_position as infinity.
std::array<PresetValue, param_count> plain_values(const FactorySettings& settings) {
    // Each of the eleven settings appears exactly once, in the order mix, wet gain, width, low
    // cut, high cut, length, tone, rate, decay, density, shimmer; a setting added to
    // FactorySettings needs its own entry here.
    return {{
        {param_id::mix, fraction_of_percent(settings.mix_percent)},
        {param_id::wet_gain, settings.wet_gain_db},
        {param_id::width, fraction_of_percent(settings.width_percent)},
        {param_id::low_cut, cut_position(settings.low_cut_hz)},
        {param_id::high_cut, cut_position(settings.high_cut_hz)},
        {param_id::length, length_position(settings.length_ms)},
        {param_id::tone, fraction_of_percent(settings.tone_percent)},
        {param_id::rate, settings.rate_hz},
        {param_id::decay, fraction_of_percent(settings.decay_percent)},
        {param_id::density, fraction_of_percent(settings.density_percent)},
        {param_id::shimmer, fraction_of_percent(settings.shimmer_percent)},
    }};
}

} // namespace nivora::product
