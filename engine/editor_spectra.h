#pragma once

#include "engine/band_bank.h"
#include "engine/band_tracker.h"
#include "engine/sparkle_generator.h"

#include <cstdint>
#include <span>
#include <vector>

namespace nivora::engine {

// The four curves of the editor's spectrum view, per band, as linear power:
//   target   — the reverb's target level S;
//   sparkle  — per channel, the loudest sounding sparkle drawn at the band nearest its actual
//              frequency (so a shifted sparkle appears an octave above its own band);
//   shimmer  — the same for octave-shifted sparkles only.
// FFT-domain powers are scaled by 1/H^2. take() converts to dB, floored at 1e-12 and clamped to
// -60..24 dB. configure() allocates; everything else is allocation-free (audio thread).
class EditorSpectra {
  public:
    static constexpr float kFloorDb = -60.0f;
    static constexpr float kCeilingDb = 24.0f;

    enum class Curve { Target, SparkleLeft, SparkleRight, Shimmer };

    // [main thread, at configure] Sizes the curves for `bands` bands and zeroes them.
    // Throws std::bad_alloc.
    void configure(std::uint32_t bands);

    // [audio thread] Zeroes every curve.
    void reset();

    // [audio thread] Computes all curves from the hop that just ran.
    void compute(const BandBank& bank, const BandTracker& tracker, const SparkleGenerator& sparkles,
                 std::uint32_t hop);

    // [audio thread] Writes one curve in dB into out[0..bands). False, writing nothing, when out
    // is shorter than the band count.
    bool take(Curve curve, std::span<float> out) const;

    // Linear power of one curve, for tests and tools.
    std::span<const float> power(Curve curve) const;

    // The band whose bin position lies nearest to `position` (bins ascending, not empty); an
    // exact tie goes to the upper band.
    static std::uint32_t nearest_band(std::span<const float> bins, float position);

    // The dB conversion of take(): 10 log10(max(1e-12, p)) clamped to -60..24; NaN reads -60.
    static float to_db(float power);

  private:
    // nearest_band for band k's oscillator position, from a per-band cache: positions change only
    // when a sparkle is re-triggered, so nearly every lookup is a hit.
    std::uint32_t band_at(std::span<const float> bins, std::uint32_t k, float position);

    std::uint32_t bands_ = 0;
    std::vector<float> cached_position_; // NaN: nothing cached
    std::vector<std::uint32_t> cached_band_;
    // Per band this hop: the band its sparkle is drawn at, and whether it is shifted above its
    // own; per group of four bands: all drawn at their own, unshifted.
    std::vector<std::uint32_t> drawn_at_;
    std::vector<std::uint8_t> shifted_;
    std::vector<std::uint8_t> own_group_;
    std::vector<float> target_;
    std::vector<float> sparkle_left_;
    std::vector<float> sparkle_right_;
    std::vector<float> shimmer_;
};

} // namespace nivora::engine
