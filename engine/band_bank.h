#pragma once

#include "engine/aligned_vector.h"

#include <cstdint>
#include <vector>

namespace nivora::engine {

// The bank of narrow bands the reverb follows instead of FFT bins: 25 bands per unit of a
// perceptual frequency scale while that spacing is finer than one band every sr/L Hz (about
// 6.5 kHz), then linear spacing of sr/L Hz up to Nyquist, and a final band at Nyquist.
//
// The scale is the Möbius map through (1, 60 Hz), (10, 1170 Hz) and (24, 13500 Hz). Its
// constants and the whole list are in 32-bit floats so the list is the same on every machine.
//
// Per band it precomputes the FFT position, one hop's phase advance at the centre frequency
// (cos θ, sin θ), the resonator pole radius d = exp(-2π width H / sr) with e = 1 - d, and the
// band's damping weight by frequency.
// Built at configure (allocates); read-only afterwards.
class BandBank {
  public:
    static constexpr float kBandsPerScaleUnit = 25.0f;
    static constexpr float kScaleAtZeroHz = 0.24611214f;
    // The bank whose band positions weigh damping at every rate: 48 kHz, block length 960.
    static constexpr double kTiltReferenceRate = 48000.0;
    static constexpr std::uint32_t kTiltReferenceBlockLength = 960;

    // Frequency in Hz of a scale value, the scale value of a frequency, and dF/ds.
    static float frequency_of_scale(float s);
    static float scale_of_frequency(float f);
    static float scale_slope(float s);

    // [main thread, at configure] sr, block length L, FFT size N and hop H of the frame
    // transform. Throws std::bad_alloc when the lists cannot be allocated.
    void build(double sample_rate, std::uint32_t block_length, std::uint32_t fft_size,
               std::uint32_t hop);

    std::uint32_t size() const { return static_cast<std::uint32_t>(hz.size()); }

    AlignedVector<float> hz;        // centre frequency, ascending
    AlignedVector<float> width;     // bandwidth in Hz
    AlignedVector<float> bin;       // fractional FFT position hz / sr * N
    AlignedVector<float> cos_theta; // cos of one hop's phase advance at hz
    AlignedVector<float> sin_theta; // sin of one hop's phase advance at hz
    AlignedVector<float> d;         // resonator pole radius per hop
    AlignedVector<float> e;         // 1 - d: resonator input gain
    // Damping's weight in 0..1: where hz lies on the 48 kHz bank, band j of K at (j + 0.5) / K,
    // linear in between, the top band's value above 24 kHz. At 48 kHz exactly (k + 0.5) / K.
    AlignedVector<float> tilt;
    // Where the band is sampled in a packed spectrum: entries sample_index and sample_index + 1,
    // blended by sample_frac. The position is clamped below the last entry.
    AlignedVector<std::uint32_t> sample_index;
    AlignedVector<float> sample_frac;
};

} // namespace nivora::engine
