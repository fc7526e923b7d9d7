// Each factory preset's character, measured: the preset file is loaded as a host loads a project,
// a burst of tones is rendered through the built plug-in, and the output is held against what
// the preset's values promise for Mix, Length (with Tone) and Shimmer.
#include "engine/nivora_engine.h"
#include "factory_fixture.h"
#include "product/engine/engine_param_mapping.h"
#include "product/presets/factory_presets.h"
#include "tests/host/event_lists.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

using namespace factory_test;
using nivora::product::FactorySettings;
using nivora::testing::InputEvents;
using nivora::testing::OutputEvents;
using nivora::testing::StereoBuffers;

constexpr double sample_rate = 48000.0;
constexpr std::uint32_t block = 480;
constexpr double burst_seconds = 1.5;
constexpr double tail_seconds = 3.5;
// The burst's band and the band an octave above it: both inside every preset's cuts.
constexpr double low_hz = 500.0;
constexpr double high_hz = 900.0;

std::size_t frames_of(double seconds) {
    return static_cast<std::size_t>(seconds * sample_rate);
}

// 41 tones from 500 Hz to 900 Hz, the same on both channels, with 5 ms fades: many of the
// engine's bands follow it, so the tail's measures average over many sparkles.
float burst(std::size_t frame) {
    const double t = static_cast<double>(frame) / sample_rate;
    if (t >= burst_seconds) return 0.0f;
    const double fade = std::min({1.0, t / 0.005, (burst_seconds - t) / 0.005});
    double sum = 0.0;
    for (int i = 0; i <= 40; ++i) {
        const double phase = 2.4 * i * i; // spread, so the tones never line up into a click
        sum += std::sin(2.0 * std::numbers::pi * (low_hz + 10.0 * i) * t + phase);
    }
    return static_cast<float>(0.04 * fade * sum);
}

struct Render {
    std::vector<float> in, left, right;
};

// The output's level (both channels) in dB per 10 ms from `from` on, until it has fallen 40 dB:
// below that the tail nears the engine's floor.
std::vector<double> tail_levels(const Render& r, std::size_t from) {
    const std::size_t size = frames_of(0.01);
    std::vector<double> levels;
    for (std::size_t start = from; start + size <= r.left.size(); start += size) {
        double sum = 1e-30;
        for (std::size_t i = start; i < start + size; ++i)
            sum += double{r.left[i]} * r.left[i] + double{r.right[i]} * r.right[i];
        const double level = 10.0 * std::log10(sum / static_cast<double>(size));
        if (!levels.empty() && level < levels.front() - 40.0) break;
        levels.push_back(level);
    }
    return levels;
}

// Least-squares slope of levels 10 ms apart, in dB per second.
double slope_per_second(const std::vector<double>& levels) {
    const double n = static_cast<double>(levels.size());
    double sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0;
    for (std::size_t i = 0; i < levels.size(); ++i) {
        const double x = 0.01 * static_cast<double>(i);
        sx += x;
        sy += levels[i];
        sxx += x * x;
        sxy += x * levels[i];
    }
    return (n * sxy - sx * sy) / (n * sxx - sx * sx);
}

// Energy of the mid signal between two frequencies in the Hann-windowed stretch of 8192 frames
// at `from` (Goertzel, bin by bin).
double band_energy(const Render& r, std::size_t from, double low, double high) {
    constexpr std::size_t size = 8192;
    std::vector<double> x(size);
    for (std::size_t i = 0; i < size; ++i) {
        const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) /
                                              static_cast<double>(size));
        x[i] = w * 0.5 * (double{r.left[from + i]} + r.right[from + i]);
    }
    double energy = 0.0;
    const auto first = static_cast<std::size_t>(std::ceil(low * size / sample_rate));
    const auto last = static_cast<std::size_t>(std::floor(high * size / sample_rate));
    for (std::size_t bin = first; bin <= last; ++bin) {
        const double coefficient =
            2.0 * std::cos(2.0 * std::numbers::pi * static_cast<double>(bin) / size);
        double s1 = 0.0, s2 = 0.0;
        for (const double v : x) {
            const double s0 = v + coefficient * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        energy += s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    }
    return energy;
}

// Where the burst's middle sits on the band bank's damping tilt, at this rate.
double tilt_of_burst() {
    nivora::engine::NivoraEngine engine(1);
    EXPECT_TRUE(engine.configure(sample_rate, block));
    const auto& bank = engine.bank();
    const double middle = 0.5 * (low_hz + high_hz);
    std::size_t nearest = 0;
    for (std::size_t k = 0; k < bank.size(); ++k) {
        if (std::abs(bank.hz[k] - middle) < std::abs(bank.hz[nearest] - middle)) nearest = k;
    }
    return bank.tilt[nearest];
}

// The Length law: the tail's envelope falls by e^(-2.3 decay) per second with decay = 3000 / ms,
// 30 dB per Length, and Tone's damping speeds a band up by (1 + damping x its tilt).
double length_law_db_per_second(const FactorySettings& settings, double tilt) {
    nivora::product::ParamSamples samples{};
    const auto values = nivora::product::plain_values(settings);
    for (std::size_t i = 0; i < values.size(); ++i)
        samples[i].value = values[i].value;
    const auto engine = nivora::product::map_engine_params(samples);
    return 10.0 * std::log10(std::exp(-2.3 * engine.decay * (1.0 + engine.damping * tilt)));
}

class PresetCharacter : public FactoryTest {
  protected:
    // The burst and the tail after it, through a fresh activation.
    Render render(const clap_plugin_t* plugin) {
        EXPECT_TRUE(plugin->activate(plugin, sample_rate, 1, block));
        EXPECT_TRUE(plugin->start_processing(plugin));
        StereoBuffers buffers(block);
        InputEvents in;
        OutputEvents out;
        Render r;
        for (std::size_t start = 0; start < frames_of(burst_seconds + tail_seconds);
             start += block) {
            for (std::uint32_t i = 0; i < block; ++i) {
                buffers.in[0][i] = buffers.in[1][i] = burst(start + i);
                r.in.push_back(buffers.in[0][i]);
            }
            clap_process_t process = buffers.process(block, in.clap(), out.clap());
            EXPECT_NE(plugin->process(plugin, &process), CLAP_PROCESS_ERROR);
            r.left.insert(r.left.end(), buffers.out[0].begin(), buffers.out[0].end());
            r.right.insert(r.right.end(), buffers.out[1].begin(), buffers.out[1].end());
        }
        plugin->stop_processing(plugin);
        plugin->deactivate(plugin);
        return r;
    }
};

} // namespace

TEST_F(PresetCharacter, EachPresetSoundsAsItsValuesSay) {
    const clap_plugin_t* plugin = create();
    const double tilt = tilt_of_burst();
    const std::size_t burst_end = frames_of(burst_seconds);
    for (const auto& preset : nivora::product::factory_presets()) {
        const std::string name(preset.name);
        const FactorySettings& settings = preset.settings;
        ASSERT_TRUE(load(plugin, factory_folder() / (name + ".nvr"))) << name;
        const Render r = render(plugin);

        // Mix: until the engine's first hop the output is the dry share of the input alone.
        const double dry = 1.0 - settings.mix_percent / 100.0;
        for (std::size_t i = 0; i < frames_of(0.004); ++i)
            ASSERT_NEAR(r.left[i], dry * r.in[i], 1e-6) << name << ": the dry share at " << i;

        // Length and Tone: after a few sparkle draws the tail falls as the Length law says.
        // Below 400 ms the bands' own ringing starts to set the pace, so a short preset's tail
        // need only be short.
        const double settle = std::max(0.03, 2.0 / settings.rate_hz);
        const std::vector<double> levels = tail_levels(r, burst_end + frames_of(settle));
        ASSERT_GE(levels.size(), 10u) << name;
        const double slope = slope_per_second(levels);
        if (settings.length_ms >= 400.0) {
            const double law = length_law_db_per_second(settings, tilt);
            EXPECT_NEAR(slope, law, 0.1 * std::abs(law) + 1.0) << name << ": the tail's slope";
        } else {
            EXPECT_LT(slope, -100.0) << name << ": the tail's slope";
        }

        // Shimmer: the tail's energy an octave above the burst, against the burst's own band.
        double own = 0.0;
        double octave = 0.0;
        for (std::size_t at = burst_end; at + 8192 <= burst_end + frames_of(1.0); at += 8192) {
            own += band_energy(r, at, low_hz, high_hz);
            octave += band_energy(r, at, 2.0 * low_hz, 2.0 * high_hz);
        }
        const double share = octave / (own + octave);
        if (settings.shimmer_percent > 0.0) {
            EXPECT_GT(share, 0.01) << name << ": the octave's share of the tail";
        } else {
            EXPECT_LT(share, 0.001) << name << ": the octave's share of the tail";
        }
    }
}
