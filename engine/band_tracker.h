#pragma once

#include "engine/aligned_vector.h"
#include "engine/band_bank.h"
#include "engine/float4.h"

#include <algorithm>
#include <complex>
#include <cstdint>
#include <span>
#include <vector>

namespace nivora::engine {

// Follows every band of the bank at every hop and keeps the reverb's envelope.
//
// Per channel and band, the analysed spectrum is sampled at the band's position and fed through
// two cascaded complex one-pole resonators (pole d e^{iθ}) that turn with the band's centre
// frequency; q holds the previous hop's scaled output turned forward by one hop.
// Per band, shared by the channels:
//   E  energy envelope: decays by G per hop and gathers |q|^2 of both channels — the tail;
//   T  phase-advance estimator: decays by G and gathers r2 conj(q). For a steady sinusoid at the
//      band centre T is real with T.re / E -> 0.5; for noise T.re / E stays near 0. arg T is how
//      far the phase turns beyond θ per hop;
//   S  target level: E with its peaks sharpened against a neighbourhood of about 13 bands
//      (two one-pole smoothing passes, contrast 0.5) and floored at 1 % of E.
// G = exp(-2.3 decay H/sr (1 + damping tilt[k])) per hop, with H/sr taken as 5 ms; tilt[k] is
// the band's place on the 48 kHz bank, (k + 0.5) / K at 48 kHz (see BandBank::tilt).
//
// configure() allocates; track() and reset() are allocation-free, for the audio thread.
class BandTracker {
  public:
    static constexpr float kContrast = 0.5f;
    // The one-pole coefficient of both smoothing passes of S.
    static constexpr float kSmoothing = 1.0f / (BandBank::kBandsPerScaleUnit * 0.5f + 1.0f);

    // [main thread, at configure] Sizes the state for `channels` x bank.size() and resets it.
    // Throws std::bad_alloc.
    void configure(std::uint32_t channels, std::uint32_t bands);

    // [audio thread] Zeroes r1, r2, q, E and T.
    void reset();

    // [audio thread] One hop. spectra[c] is channel c's packed spectrum. decay and damping are
    // the parameter targets. A band whose state turns non-finite (overflow, or non-finite
    // parameters upstream) is zeroed here, before it can spread through the smoothing of S.
    void track(const BandBank& bank, std::span<const std::complex<float>* const> spectra,
               double decay, double damping);

    // [audio thread] track() up to S's forward smoothing pass, a serial chain through all bands.
    // finish_target then completes S band by band, so the chain can run alongside other per-band
    // work: S[k] is final once finish_target(k + 1) has run. E and T are final at once.
    // `silent`: every spectrum is all zeros, so are the band samples, and `spectra` is not read.
    void track_deferred(const BandBank& bank, std::span<const std::complex<float>* const> spectra,
                        double decay, double damping, bool silent = false);
    // [audio thread] Completes S below band `end` (<= bands()); calls after track_deferred in
    // ascending order, and no-ops once S is complete.
    void finish_target(std::uint32_t end);

    // True when every resonator, E and T hold exact zeros (of either sign): with silent input
    // every later hop leaves them so, and the target level S is then zero too.
    bool is_silent() const;

    std::uint32_t channels() const { return channels_; }
    std::uint32_t bands() const { return bands_; }

    // Per band, after the last track().
    std::span<const float> energy() const { return energy_; }
    std::span<const float> estimate_re() const { return estimate_re_; }
    std::span<const float> estimate_im() const { return estimate_im_; }
    std::span<const float> target() const { return target_; }

    // Resonator state per channel, for tests.
    std::span<const float> resonator(std::uint32_t channel, std::uint32_t which) const;

  private:
    struct ChannelState {
        AlignedVector<float> r1_re, r1_im, r2_re, r2_im, q_re, q_im;
        AlignedVector<float> x_re, x_im; // band samples of this hop
    };

    template <class T>
    void track_lanes(const BandBank& bank, std::uint32_t k, float alpha);
    template <class T>
    static T contrast(T v, T e);
    // The resonators of every band from the top down, with S's backward smoothing pass behind
    // them; T is the vector type of the band groups. Returns the pass's value at band 0.
    template <class T>
    float track_top_down(const BandBank& bank, float alpha);
    float track_top_down_narrow(const BandBank& bank, float alpha);
    float track_top_down_wide(const BandBank& bank, float alpha);

    void update_decay_factors(const BandBank& bank, float gamma, float damping);
    void zero_band(std::uint32_t k);

    std::uint32_t channels_ = 0;
    std::uint32_t bands_ = 0;
    std::vector<ChannelState> state_;
    AlignedVector<float> energy_;      // E
    AlignedVector<float> estimate_re_; // T
    AlignedVector<float> estimate_im_;
    AlignedVector<float> decay_factor_; // G, kept while decay and damping stay the same
    AlignedVector<float> target_;       // S
    // The forward pass of S: bands below target_done_ are final, target_v_ is the running value.
    std::uint32_t target_done_ = 0;
    bool samples_zero_ = false; // x_re and x_im hold zeros from a silent hop
    float target_v_ = 0.0f;
    float cached_gamma_ = 0.0f;
    float cached_damping_ = 0.0f;
    bool decay_factors_valid_ = false;
    bool wide_ = false; // eight bands at a time (chosen at configure)
};

// Inline: it runs inside the sparkle generator's band loop, interleaved with independent work.
inline void BandTracker::finish_target(std::uint32_t end) {
    // Forward pass, with the contrast step of each band done as soon as its smoothed value is:
    // the pass is a serial chain; the contrast steps go four bands at a time beside it.
    float v = target_v_;
    std::uint32_t k = target_done_;
    const auto smooth = [&](std::uint32_t band) {
        if (band > 0) v = v + (target_[band] - v) * kSmoothing;
        return v;
    };
    for (; k + 4 <= end; k += 4) {
        const float v0 = smooth(k);
        const float v1 = smooth(k + 1);
        const float v2 = smooth(k + 2);
        const float v3 = smooth(k + 3);
        store(&target_[k], contrast(Float4{v0, v1, v2, v3}, load<Float4>(&energy_[k])));
    }
    for (; k < end; ++k)
        target_[k] = contrast(smooth(k), energy_[k]);
    target_v_ = v;
    target_done_ = k;
}

// S from the smoothed energy v and the energy e: the peaks sharpened, floored at 1 % of E.
template <class T>
T BandTracker::contrast(T v, T e) {
    T s = splat<T>(-kContrast) * v;
    s = splat<T>(kContrast + 1.0f) * e + s;
    s = select_max_zero(s);
    s = splat<T>(0.99f) * s;
    return splat<T>(0.01f) * e + s;
}

} // namespace nivora::engine
