#include "engine/band_tracker.h"

#include <algorithm>
#include <cmath>

namespace nivora::engine {

void BandTracker::configure(std::uint32_t channels, std::uint32_t bands) {
    channels_ = 0;
    bands_ = 0;
    state_.resize(channels);
    for (ChannelState& state : state_) {
        for (std::vector<float>* v : {&state.r1_re, &state.r1_im, &state.r2_re, &state.r2_im,
                                      &state.q_re, &state.q_im}) {
            v->assign(bands, 0.0f);
        }
    }
    energy_.assign(bands, 0.0f);
    estimate_re_.assign(bands, 0.0f);
    estimate_im_.assign(bands, 0.0f);
    decay_factor_.assign(bands, 1.0f);
    target_.assign(bands, 0.0f);
    decay_factors_valid_ = false;
    channels_ = channels;
    bands_ = bands;
}

void BandTracker::reset() {
    for (ChannelState& state : state_) {
        for (std::vector<float>* v : {&state.r1_re, &state.r1_im, &state.r2_re, &state.r2_im,
                                      &state.q_re, &state.q_im}) {
            std::fill(v->begin(), v->end(), 0.0f);
        }
    }
    std::fill(energy_.begin(), energy_.end(), 0.0f);
    std::fill(estimate_re_.begin(), estimate_re_.end(), 0.0f);
    std::fill(estimate_im_.begin(), estimate_im_.end(), 0.0f);
    std::fill(target_.begin(), target_.end(), 0.0f);
}

void BandTracker::update_decay_factors(float gamma, float damping) {
    const float count = static_cast<float>(bands_);
    for (std::uint32_t k = 0; k < bands_; ++k) {
        const float position = (static_cast<float>(k) + 0.5f) / count;
        decay_factor_[k] = std::exp((damping * position + 1.0f) * gamma);
    }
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

void BandTracker::track(const BandBank& bank, std::span<const std::complex<float>* const> spectra,
                        double decay, double damping) {
    const float gamma =
        static_cast<float>(static_cast<double>(static_cast<float>(decay * 5.0 / 1000.0)) * -2.3);
    const float damping32 = static_cast<float>(damping);
    // Bitwise compare on purpose: any change of either value must rebuild the table.
    if (!decay_factors_valid_ || gamma != cached_gamma_ || damping32 != cached_damping_) {
        update_decay_factors(gamma, damping32);
    }
    const float alpha = static_cast<float>((2.0 * decay + 5.0) / (decay + 20.0));

    // Every step below only touches band k, so the steps run band by band; per band they keep
    // the order decay, then channel 0, then channel 1, which fixes the rounding of E and T.
    for (std::uint32_t k = 0; k < bands_; ++k) {
        const float g = decay_factor_[k];
        float energy = g * energy_[k];
        float t_re = g * estimate_re_[k];
        float t_im = g * estimate_im_[k];
        const float d = bank.d[k];
        const float e = bank.e[k];
        const float cs = bank.cos_theta[k];
        const float sn = bank.sin_theta[k];
        const std::uint32_t i = bank.sample_index[k];
        const float frac = bank.sample_frac[k];
        for (std::uint32_t c = 0; c < channels_; ++c) {
            ChannelState& s = state_[c];
            const float* z = reinterpret_cast<const float*>(spectra[c]) + 2 * std::size_t{i};
            const float x_re = z[0] + (z[2] - z[0]) * frac;
            const float x_im = z[1] + (z[3] - z[1]) * frac;

            float a_re = d * s.r1_re[k];
            float a_im = d * s.r1_im[k];
            const float r1_re = (a_re * cs - a_im * sn) + e * x_re;
            const float r1_im = (a_re * sn + a_im * cs) + e * x_im;
            a_re = d * s.r2_re[k];
            a_im = d * s.r2_im[k];
            const float r2_re = (a_re * cs - a_im * sn) + e * r1_re;
            const float r2_im = (a_re * sn + a_im * cs) + e * r1_im;
            const float q_re = s.q_re[k] * cs - s.q_im[k] * sn;
            const float q_im = s.q_re[k] * sn + s.q_im[k] * cs;

            energy += q_re * q_re + q_im * q_im;
            t_re += alpha * (r2_re * q_re + r2_im * q_im);
            t_im += alpha * (r2_im * q_re - r2_re * q_im);
            const float next_re = alpha * r2_re;
            const float next_im = alpha * r2_im;
            energy += next_re * next_re + next_im * next_im;

            s.r1_re[k] = r1_re;
            s.r1_im[k] = r1_im;
            s.r2_re[k] = r2_re;
            s.r2_im[k] = r2_im;
            s.q_re[k] = next_re;
            s.q_im[k] = next_im;
        }
        energy_[k] = energy;
        estimate_re_[k] = t_re;
        estimate_im_[k] = t_im;
        // Every resonator state feeds E through |q|^2, so E and T show any non-finite state.
        if (!std::isfinite(energy) || !std::isfinite(t_re) || !std::isfinite(t_im)) zero_band(k);
    }
    compute_target();
}

void BandTracker::compute_target() {
    if (bands_ == 0) return;
    const float smoothing = 1.0f / (BandBank::kBandsPerScaleUnit * 0.5f + 1.0f);
    float v = energy_[bands_ - 1];
    for (std::uint32_t k = bands_; k-- > 0;) {
        v = v + (energy_[k] - v) * smoothing;
        target_[k] = v;
    }
    for (std::uint32_t k = 1; k < bands_; ++k) {
        v = v + (target_[k] - v) * smoothing;
        target_[k] = v;
    }
    for (std::uint32_t k = 0; k < bands_; ++k) {
        float s = -kContrast * target_[k];
        s = (kContrast + 1.0f) * energy_[k] + s;
        s = std::max(s, 0.0f);
        s = 0.99f * s;
        target_[k] = 0.01f * energy_[k] + s;
    }
}

} // namespace nivora::engine
