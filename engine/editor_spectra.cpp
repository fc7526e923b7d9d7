#include "engine/editor_spectra.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace nivora::engine {

void EditorSpectra::configure(std::uint32_t bands) {
    bands_ = 0;
    target_.assign(bands, 0.0f);
    sparkle_left_.assign(bands, 0.0f);
    sparkle_right_.assign(bands, 0.0f);
    shimmer_.assign(bands, 0.0f);
    cached_position_.assign(bands, std::numeric_limits<float>::quiet_NaN());
    cached_band_.assign(bands, 0);
    bands_ = bands;
}

void EditorSpectra::reset() {
    for (std::vector<float>* v : {&target_, &sparkle_left_, &sparkle_right_, &shimmer_}) {
        std::fill(v->begin(), v->end(), 0.0f);
    }
}

std::span<const float> EditorSpectra::power(Curve curve) const {
    switch (curve) {
    case Curve::Target:
        return target_;
    case Curve::SparkleLeft:
        return sparkle_left_;
    case Curve::SparkleRight:
        return sparkle_right_;
    case Curve::Shimmer:
        return shimmer_;
    }
    return {};
}

void EditorSpectra::compute(const BandBank& bank, const BandTracker& tracker,
                            const SparkleGenerator& sparkles, std::uint32_t hop) {
    if (bands_ == 0) return;
    const float h = static_cast<float>(hop);
    const float scale = (1.0f / h) / h;
    const std::span<const float> osc_bin = sparkles.osc_bin();

    std::fill(shimmer_.begin(), shimmer_.end(), 0.0f);
    for (std::uint32_t c = 0; c < 2 && c < sparkles.channels(); ++c) {
        std::vector<float>& sparkle = c == 0 ? sparkle_left_ : sparkle_right_;
        std::fill(sparkle.begin(), sparkle.end(), 0.0f);
        const std::span<const float> weight = sparkles.weight(c);
        const std::span<const float> power = sparkles.power(c);
        for (std::uint32_t k = 0; k < bands_; ++k) {
            const float w = weight[k];
            if (!(w > 0.0f)) continue;
            const float v = ((w * power[k]) * w) * scale;
            const float position = osc_bin[k];
            const std::uint32_t m = band_at(bank.bin, k, position);
            sparkle[m] = std::max(sparkle[m], v);
            if (position > bank.bin[k]) shimmer_[m] = std::max(shimmer_[m], v);
        }
    }
    const float target_scale = scale / 2.0f;
    const std::span<const float> level = tracker.target();
    for (std::uint32_t k = 0; k < bands_; ++k)
        target_[k] = level[k] * target_scale;
}

std::uint32_t EditorSpectra::band_at(std::span<const float> bins, std::uint32_t k, float position) {
    // Compared bitwise, so a hit is the very same input. An empty entry holds a NaN and band 0,
    // which is what nearest_band answers for a NaN.
    if (std::bit_cast<std::uint32_t>(position) !=
        std::bit_cast<std::uint32_t>(cached_position_[k])) {
        cached_position_[k] = position;
        cached_band_[k] = nearest_band(bins, position);
    }
    return cached_band_[k];
}

std::uint32_t EditorSpectra::nearest_band(std::span<const float> bins, float position) {
    const auto upper = std::lower_bound(bins.begin(), bins.end(), position);
    if (upper == bins.end()) return static_cast<std::uint32_t>(bins.size() - 1);
    const auto m = static_cast<std::uint32_t>(upper - bins.begin());
    if (m > 0 && position - bins[m - 1] < bins[m] - position) return m - 1;
    return m;
}

float EditorSpectra::to_db(float power) {
    const float db = 10.0f * std::log10(std::max(1e-12f, power));
    return std::clamp(db, kFloorDb, kCeilingDb);
}

bool EditorSpectra::take(Curve curve, std::span<float> out) const {
    const std::span<const float> values = power(curve);
    if (out.size() < values.size()) return false;
    for (std::size_t k = 0; k < values.size(); ++k)
        out[k] = to_db(values[k]);
    return true;
}

} // namespace nivora::engine
