#include "engine/band_tracker.h"

#include "engine/float8.h"
#include "engine/vector_width.h"

#include <algorithm>
#include <cmath>

namespace nivora::engine {

void BandTracker::configure(std::uint32_t channels, std::uint32_t bands) {
    channels_ = 0;
    bands_ = 0;
    state_.resize(channels);
    for (ChannelState& state : state_) {
        for (AlignedVector<float>* v : {&state.r1_re, &state.r1_im, &state.r2_re, &state.r2_im,
                                        &state.q_re, &state.q_im, &state.x_re, &state.x_im}) {
            v->assign(bands, 0.0f);
        }
    }
    energy_.assign(bands, 0.0f);
    estimate_re_.assign(bands, 0.0f);
    estimate_im_.assign(bands, 0.0f);
    decay_factor_.assign(bands, 1.0f);
    target_.assign(bands, 0.0f);
    decay_factors_valid_ = false;
    samples_zero_ = false;
    channels_ = channels;
    bands_ = bands;
    target_done_ = bands;
    wide_ = wide_vectors_enabled();
}

void BandTracker::reset() {
    for (ChannelState& state : state_) {
        for (AlignedVector<float>* v :
             {&state.r1_re, &state.r1_im, &state.r2_re, &state.r2_im, &state.q_re, &state.q_im}) {
            std::fill(v->begin(), v->end(), 0.0f);
        }
    }
    std::fill(energy_.begin(), energy_.end(), 0.0f);
    std::fill(estimate_re_.begin(), estimate_re_.end(), 0.0f);
    std::fill(estimate_im_.begin(), estimate_im_.end(), 0.0f);
    std::fill(target_.begin(), target_.end(), 0.0f);
    target_done_ = bands_;
}

bool BandTracker::is_silent() const {
    // E first: it gathers every resonator, so while a tail rings the first block already fails.
    for (const AlignedVector<float>* v : {&energy_, &estimate_re_, &estimate_im_}) {
        if (!all_zero(v->data(), v->size())) return false;
    }
    for (const ChannelState& s : state_) {
        for (const AlignedVector<float>* v :
             {&s.r1_re, &s.r1_im, &s.r2_re, &s.r2_im, &s.q_re, &s.q_im}) {
            if (!all_zero(v->data(), v->size())) return false;
        }
    }
    return true;
}

std::span<const float> BandTracker::resonator(std::uint32_t channel, std::uint32_t which) const {
    const ChannelState& s = state_[channel];
    const AlignedVector<float>* all[] = {&s.r1_re, &s.r1_im, &s.r2_re, &s.r2_im, &s.q_re, &s.q_im};
    return *all[which];
}

void BandTracker::update_decay_factors(const BandBank& bank, float gamma, float damping) {
    for (std::uint32_t k = 0; k < bands_; ++k)
        decay_factor_[k] = std::exp((damping * bank.tilt[k] + 1.0f) * gamma);
    cached_gamma_ = gamma;
    cached_damping_ = damping;
    decay_factors_valid_ = true;
}

void BandTracker::zero_band(std::uint32_t k) {
    for (ChannelState& s : state_) {
        s.r1_re[k] = s.r1_im[k] = s.r2_re[k] = s.r2_im[k] = s.q_re[k] = s.q_im[k] = 0.0f;
    }
    energy_[k] = estimate_re_[k] = estimate_im_[k] = 0.0f;
}

// Resonators, envelope decay and accumulation for the bands k .. k + lanes. Every step only
// touches its own band, and per band the order is fixed (decay, then channel 0, then channel 1),
// which fixes the rounding of E and T.
template <class T>
NIVORA_KERNEL void BandTracker::track_lanes(const BandBank& bank, std::uint32_t k, float alpha) {
    const T g = load<T>(&decay_factor_[k]);
    T energy = g * load<T>(&energy_[k]);
    T t_re = g * load<T>(&estimate_re_[k]);
    T t_im = g * load<T>(&estimate_im_[k]);
    const T d = load<T>(&bank.d[k]);
    const T e = load<T>(&bank.e[k]);
    const T cs = load<T>(&bank.cos_theta[k]);
    const T sn = load<T>(&bank.sin_theta[k]);
    const T a = splat<T>(alpha);
    for (std::uint32_t c = 0; c < channels_; ++c) {
        ChannelState& s = state_[c];
        const T x_re = load<T>(&s.x_re[k]);
        const T x_im = load<T>(&s.x_im[k]);
        // r1 <- rot(d r1) + e X;  r2 <- rot(d r2) + e r1;  q <- rot(q)
        T p_re = d * load<T>(&s.r1_re[k]);
        T p_im = d * load<T>(&s.r1_im[k]);
        const T r1_re = (p_re * cs - p_im * sn) + e * x_re;
        const T r1_im = (p_re * sn + p_im * cs) + e * x_im;
        p_re = d * load<T>(&s.r2_re[k]);
        p_im = d * load<T>(&s.r2_im[k]);
        const T r2_re = (p_re * cs - p_im * sn) + e * r1_re;
        const T r2_im = (p_re * sn + p_im * cs) + e * r1_im;
        const T old_re = load<T>(&s.q_re[k]);
        const T old_im = load<T>(&s.q_im[k]);
        const T q_re = old_re * cs - old_im * sn;
        const T q_im = old_re * sn + old_im * cs;
        // E += |q|^2;  T += α r2 conj(q);  q <- α r2;  E += |q|^2
        energy += q_re * q_re + q_im * q_im;
        t_re += a * (r2_re * q_re + r2_im * q_im);
        t_im += a * (r2_im * q_re - r2_re * q_im);
        const T next_re = a * r2_re;
        const T next_im = a * r2_im;
        energy += next_re * next_re + next_im * next_im;
        store(&s.r1_re[k], r1_re);
        store(&s.r1_im[k], r1_im);
        store(&s.r2_re[k], r2_re);
        store(&s.r2_im[k], r2_im);
        store(&s.q_re[k], next_re);
        store(&s.q_im[k], next_im);
    }
    store(&energy_[k], energy);
    store(&estimate_re_[k], t_re);
    store(&estimate_im_[k], t_im);
    // Every resonator state reaches E through |q|^2, so E and T show any non-finite state.
    const T zero = splat<T>(0.0f);
    if (any_nan(energy * zero + t_re * zero + t_im * zero)) {
        for (std::uint32_t band = k; band < k + sizeof(T) / sizeof(float); ++band) {
            if (!std::isfinite(energy_[band]) || !std::isfinite(estimate_re_[band]) ||
                !std::isfinite(estimate_im_[band])) {
                zero_band(band);
            }
        }
    }
}

template <class T>
NIVORA_KERNEL float BandTracker::track_top_down(const BandBank& bank, float alpha) {
    // Bands are updated from the top down so that the backward smoothing pass of S, a serial
    // chain, runs right behind them and overlaps with their independent arithmetic.
    constexpr std::uint32_t lanes = sizeof(T) / sizeof(float);
    float v = 0.0f;
    const auto smooth_down = [&](std::uint32_t k) {
        if (k == bands_ - 1) v = energy_[k];
        v = v + (energy_[k] - v) * kSmoothing;
        target_[k] = v;
    };
    const std::uint32_t vector_end = bands_ - bands_ % lanes;
    for (std::uint32_t k = bands_; k-- > vector_end;) {
        track_lanes<float>(bank, k, alpha);
        smooth_down(k);
    }
    for (std::uint32_t k = vector_end; k >= lanes; k -= lanes) {
        track_lanes<T>(bank, k - lanes, alpha);
        for (std::uint32_t band = k; band-- > k - lanes;)
            smooth_down(band);
    }
    return v;
}

float BandTracker::track_top_down_narrow(const BandBank& bank, float alpha) {
    return track_top_down<Float4>(bank, alpha);
}

NIVORA_WIDE float BandTracker::track_top_down_wide(const BandBank& bank, float alpha) {
#if NIVORA_HAVE_FLOAT8
    return track_top_down<Float8>(bank, alpha);
#else
    return track_top_down<Float4>(bank, alpha);
#endif
}

void BandTracker::track(const BandBank& bank, std::span<const std::complex<float>* const> spectra,
                        double decay, double damping) {
    track_deferred(bank, spectra, decay, damping);
    finish_target(bands_);
}

void BandTracker::track_deferred(const BandBank& bank,
                                 std::span<const std::complex<float>* const> spectra, double decay,
                                 double damping, bool silent) {
    const float gamma =
        static_cast<float>(static_cast<double>(static_cast<float>(decay * 5.0 / 1000.0)) * -2.3);
    const float damping32 = static_cast<float>(damping);
    // Bitwise compare on purpose: any change of either value must rebuild the table.
    if (!decay_factors_valid_ || gamma != cached_gamma_ || damping32 != cached_damping_) {
        update_decay_factors(bank, gamma, damping32);
    }
    const float alpha = static_cast<float>((2.0 * decay + 5.0) / (decay + 20.0));

    // Band samples: entries i and i + 1 blended by t; for i = 0 the imaginary part blends in
    // the Nyquist coefficient, as the packed layout puts it there.
    // Four bands at a time: each band's two entries are one 16-byte load (re, im, re', im'), and
    // the blend runs on two bands per vector before the lanes are sorted into re and im.
    // A silent spectrum samples to +0 everywhere, which the samples still hold after the first.
    if (silent && !samples_zero_) {
        for (ChannelState& state : state_) {
            std::fill(state.x_re.begin(), state.x_re.end(), 0.0f);
            std::fill(state.x_im.begin(), state.x_im.end(), 0.0f);
        }
    }
    samples_zero_ = silent;
    for (std::uint32_t c = 0; c < channels_ && !silent; ++c) {
        const float* z = reinterpret_cast<const float*>(spectra[c]);
        ChannelState& s = state_[c];
        const std::uint32_t* index = bank.sample_index.data();
        std::uint32_t k = 0;
        for (; k + 4 <= bands_; k += 4) {
            const Float4 a = load<Float4>(z + 2 * std::size_t{index[k]});
            const Float4 b = load<Float4>(z + 2 * std::size_t{index[k + 1]});
            const Float4 c2 = load<Float4>(z + 2 * std::size_t{index[k + 2]});
            const Float4 d = load<Float4>(z + 2 * std::size_t{index[k + 3]});
            const Float4 t = load<Float4>(&bank.sample_frac[k]);
            const Float4 lo_ab = __builtin_shufflevector(a, b, 0, 1, 4, 5);
            const Float4 hi_ab = __builtin_shufflevector(a, b, 2, 3, 6, 7);
            const Float4 lo_cd = __builtin_shufflevector(c2, d, 0, 1, 4, 5);
            const Float4 hi_cd = __builtin_shufflevector(c2, d, 2, 3, 6, 7);
            const Float4 t_ab = __builtin_shufflevector(t, t, 0, 0, 1, 1);
            const Float4 t_cd = __builtin_shufflevector(t, t, 2, 2, 3, 3);
            const Float4 x_ab = lo_ab + (hi_ab - lo_ab) * t_ab;
            const Float4 x_cd = lo_cd + (hi_cd - lo_cd) * t_cd;
            store(&s.x_re[k], __builtin_shufflevector(x_ab, x_cd, 0, 2, 4, 6));
            store(&s.x_im[k], __builtin_shufflevector(x_ab, x_cd, 1, 3, 5, 7));
        }
        for (; k < bands_; ++k) {
            const float* entry = z + 2 * std::size_t{index[k]};
            const float t = bank.sample_frac[k];
            s.x_re[k] = entry[0] + (entry[2] - entry[0]) * t;
            s.x_im[k] = entry[1] + (entry[3] - entry[1]) * t;
        }
    }
    target_v_ = wide_ ? track_top_down_wide(bank, alpha) : track_top_down_narrow(bank, alpha);
    // The forward pass starts from v = S[0]: finish_target.
    target_done_ = 0;
}

} // namespace nivora::engine
