#include "engine/band_bank.h"

#include <algorithm>
#include <cmath>

namespace nivora::engine {

float BandBank::frequency_of_scale(float s) {
    return (1176.7571f * s - 289.6142f) / (15.338548f - 0.5528328f * s);
}

float BandBank::scale_of_frequency(float f) {
    return (15.338548f * f + 289.6142f) / (1176.7571f + 0.5528328f * f);
}

float BandBank::scale_slope(float s) {
    const float denominator = 15.338548f - 0.5528328f * s;
    return 17889.637f / (denominator * denominator);
}

namespace {

// The band list of a rate: centre frequencies and widths, ascending, ending at Nyquist.
void build_band_list(double sample_rate, std::uint32_t block_length, AlignedVector<float>& hz,
                     AlignedVector<float>& width) {
    const float sr = static_cast<float>(sample_rate);
    const float nyquist = sr * 0.5f;
    const float top_scale = BandBank::scale_of_frequency(nyquist);
    const float step = 1.0f / BandBank::kBandsPerScaleUnit;
    const float linear_spacing = sr / static_cast<float>(block_length);

    hz.clear();
    width.clear();
    float s = BandBank::kScaleAtZeroHz;
    while (s < top_scale) {
        const float bandwidth = BandBank::scale_slope(s) * step;
        if (!hz.empty() && linear_spacing <= bandwidth) {
            for (float f = hz.back() + linear_spacing; f < nyquist; f += linear_spacing) {
                hz.push_back(f);
                width.push_back(linear_spacing);
            }
            break;
        }
        hz.push_back(BandBank::frequency_of_scale(s));
        width.push_back(bandwidth);
        s = s + step;
    }
    hz.push_back(nyquist);
    width.push_back(BandBank::scale_slope(top_scale) * step);
}

// Where frequency f sits on the reference list: band j at (j + 0.5) / K, linear between
// neighbours, the end bands' values beyond them. A frequency on the list gets exactly
// (j + 0.5) / K.
float tilt_position(const AlignedVector<float>& reference, float f) {
    const auto count = static_cast<std::uint32_t>(reference.size());
    const auto above = std::upper_bound(reference.begin(), reference.end(), f);
    if (above == reference.begin()) return 0.5f / static_cast<float>(count);
    const auto j = static_cast<std::uint32_t>(above - reference.begin()) - 1u;
    if (j + 1 >= count) return (static_cast<float>(count - 1) + 0.5f) / static_cast<float>(count);
    const float t = (f - reference[j]) / (reference[j + 1] - reference[j]);
    return (static_cast<float>(j) + 0.5f + t) / static_cast<float>(count);
}

} // namespace

void BandBank::build(double sample_rate, std::uint32_t block_length, std::uint32_t fft_size,
                     std::uint32_t hop) {
    const float sr = static_cast<float>(sample_rate);
    build_band_list(sample_rate, block_length, hz, width);

    const std::size_t count = hz.size();
    const float n = static_cast<float>(fft_size);
    const float last_position = static_cast<float>(fft_size / 2) - 1.001f;
    const float hop_rate = static_cast<float>(sample_rate / hop);
    const float mu = static_cast<float>(2.0 * 3.14159265358979323846 / hop_rate);
    bin.resize(count);
    cos_theta.resize(count);
    sin_theta.resize(count);
    d.resize(count);
    e.resize(count);
    sample_index.resize(count);
    sample_frac.resize(count);
    for (std::size_t k = 0; k < count; ++k) {
        bin[k] = (hz[k] / sr) * n;
        const float angle = mu * hz[k];
        cos_theta[k] = std::cos(angle);
        sin_theta[k] = std::sin(angle);
        d[k] = std::exp(-mu * width[k]);
        e[k] = 1.0f - d[k];
        const float x = std::min(bin[k], last_position);
        const float i = std::floor(x);
        sample_index[k] = static_cast<std::uint32_t>(i);
        sample_frac[k] = x - i;
    }

    // Damping tilts the decay by frequency as the 48 kHz bank spaces it, whatever this rate's
    // band count: tilted by band index, the same Tone would darken the tail more at low rates.
    AlignedVector<float> reference_hz, reference_width;
    build_band_list(kTiltReferenceRate, kTiltReferenceBlockLength, reference_hz, reference_width);
    tilt.resize(count);
    for (std::size_t k = 0; k < count; ++k)
        tilt[k] = tilt_position(reference_hz, hz[k]);
}

} // namespace nivora::engine
