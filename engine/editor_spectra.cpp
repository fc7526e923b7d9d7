/*
 * Turns the state of the hop that just ran into four per-band linear power curves, and take()
 * converts one of them to clamped dB. configure() must size every vector before compute() does
 * anything. compute() works in three passes. It maps each band's oscillator position to the
 * nearest band through a per-band cache, then folds each channel's weighted sparkle power into
 * that channel's curve and into shimmer, and finally scales the tracker's target. Groups of four
 * bands that stay at their own band and are not shifted go through Float4; every other band goes
 * through the scalar path.
 */
#include "engine/editor_spectra.h"

#include "engine/float4.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace nivora::engine {

void EditorSpectra::configure(std::uint32_t bands) {
    // bands_ stays 0 until every assign has succeeded, so after a bad_alloc compute() returns
    // early instead of indexing short vectors.
    bands_ = 0;
    target_.assign(bands, 0.0f);
    sparkle_left_.assign(bands, 0.0f);
    sparkle_right_.assign(bands, 0.0f);
    shimmer_.assign(bands, 0.0f);
    cached_position_.assign(bands, std::numeric_limits<float>::quiet_NaN());
    cached_band_.assign(bands, 0);
    drawn_at_.assign(bands, 0);
    shifted_.assign(bands, 0);
    // One flag per full group of four; the 0 to 3 leftover bands always take the scalar tail.
    own_group_.assign(bands / 4, 0);
    bands_ = bands;
}

// The position cache and the per-hop drawing tables survive a reset; only the curves are zeroed.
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
    // Divided twice by the hop to give 1/H², e.g. a hop of 256 gives 1/65536.
    const float scale = (1.0f / h) / h;
    const std::span<const float> osc_bin = sparkles.osc_bin();

    // Where each band's sparkle is drawn, shared by the channels. Most groups of four draw at
    // their own bands, unshifted: those go four at a time below.
    std::uint32_t k = 0;
    for (; k + 4 <= bands_; k += 4) {
        bool own = true;
        for (std::uint32_t band = k; band < k + 4; ++band) {
            const float position = osc_bin[band];
            drawn_at_[band] = band_at(bank.bin, band, position);
            shifted_[band] = position > bank.bin[band];
            own = own && drawn_at_[band] == band && !shifted_[band];
        }
        own_group_[k / 4] = own;
    }
    for (; k < bands_; ++k) {
        drawn_at_[k] = band_at(bank.bin, k, osc_bin[k]);
        shifted_[k] = osc_bin[k] > bank.bin[k];
    }

    // Every value is a finite or infinite power, never NaN, so the maxima do not depend on the
    // order they are taken in.
    std::fill(shimmer_.begin(), shimmer_.end(), 0.0f);
    for (std::uint32_t c = 0; c < 2 && c < sparkles.channels(); ++c) {
        std::vector<float>& sparkle = c == 0 ? sparkle_left_ : sparkle_right_;
        std::fill(sparkle.begin(), sparkle.end(), 0.0f);
        const std::span<const float> weight = sparkles.weight(c);
        const std::span<const float> power = sparkles.power(c);
        const auto one_band = [&](std::uint32_t band) {
            const float w = weight[band];
            // Written as a negation so that a NaN weight is skipped as well.
            if (!(w > 0.0f)) return;
            // E.g. w = 0.5, power 4, hop 2: 0.5·4·0.5·(1/4) = 0.25.
            const float v = ((w * power[band]) * w) * scale;
            const std::uint32_t m = drawn_at_[band];
            sparkle[m] = std::max(sparkle[m], v);
            if (shifted_[band]) shimmer_[m] = std::max(shimmer_[m], v);
        };
        k = 0;
        for (; k + 4 <= bands_; k += 4) {
            // Bands here may be drawn at another band or count as shimmer, so they need the scalar
            // scatter and its maxima.
            if (!own_group_[k / 4]) {
                for (std::uint32_t band = k; band < k + 4; ++band)
                    one_band(band);
                continue;
            }
            const Float4 w = load<Float4>(&weight[k]);
            const Float4 v = ((w * load<Float4>(&power[k])) * w) * splat<Float4>(scale);
            const Float4 s = load<Float4>(&sparkle[k]);
            // std::max(s, v) where w > 0, else s as it is.
            const Mask4 take = (w > splat<Float4>(0.0f)) & (s < v);
            store(&sparkle[k], select(take, v, s));
        }
        for (; k < bands_; ++k)
            one_band(k);
    }
    // The target curve uses half the sparkle scale.
    const float target_scale = scale / 2.0f;
    const std::span<const float> level = tracker.target();
    for (k = 0; k < bands_; ++k)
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
    // First bin not below position; a NaN position compares false everywhere and yields band 0.
    const auto upper = std::lower_bound(bins.begin(), bins.end(), position);
    // Past the last bin answers the last band; an empty bins span would wrap here.
    if (upper == bins.end()) return static_cast<std::uint32_t>(bins.size() - 1);
    const auto m = static_cast<std::uint32_t>(upper - bins.begin());
    // E.g. bins {1, 2, 4}: position 2.9 gives band 1 (0.9 < 1.1), and position 3 ties and gives
    // band 2.
    if (m > 0 && position - bins[m - 1] < bins[m] - position) return m - 1;
    return m;
}

float EditorSpectra::to_db(float power) {
    // Power 1 reads 0 dB, and power 1000 reads 30 dB, clamped to 24; a NaN power loses to 1e-12 in
    // max and ends at -60.
    const float db = 10.0f * std::log10(std::max(1e-12f, power));
    return std::clamp(db, kFloorDb, kCeilingDb);
}

bool EditorSpectra::take(Curve curve, std::span<float> out) const {
    const std::span<const float> values = power(curve);
    // Checked before any write, so a short buffer is left untouched.
    if (out.size() < values.size()) return false;
    for (std::size_t k = 0; k < values.size(); ++k)
        out[k] = to_db(values[k]);
    return true;
}

} // namespace nivora::engine
