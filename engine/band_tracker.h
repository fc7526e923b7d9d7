#pragma once

#include "engine/band_bank.h"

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
// G = exp(-2.3 decay H/sr (1 + damping (k + 0.5) / K)) per hop, with H/sr taken as 5 ms.
//
// configure() allocates; track() and reset() are allocation-free, for the audio thread.
class BandTracker {
  public:
    static constexpr float kContrast = 0.5f;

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

    std::uint32_t channels() const { return channels_; }
    std::uint32_t bands() const { return bands_; }

    // Per band, after the last track().
    std::span<const float> energy() const { return energy_; }
    std::span<const float> estimate_re() const { return estimate_re_; }
    std::span<const float> estimate_im() const { return estimate_im_; }
    std::span<const float> target() const { return target_; }

  private:
    struct ChannelState {
        std::vector<float> r1_re, r1_im, r2_re, r2_im, q_re, q_im;
        std::vector<float> x_re, x_im; // band samples of this hop
    };

    template <class T>
    void track_lanes(const BandBank& bank, std::uint32_t k, float alpha);

    void update_decay_factors(float gamma, float damping);
    // Forward smoothing pass from v = S[0], then contrast and floor.
    void finish_target(float v, float smoothing);
    void zero_band(std::uint32_t k);

    std::uint32_t channels_ = 0;
    std::uint32_t bands_ = 0;
    std::vector<ChannelState> state_;
    std::vector<float> energy_;      // E
    std::vector<float> estimate_re_; // T
    std::vector<float> estimate_im_;
    std::vector<float> decay_factor_; // G, kept while decay and damping stay the same
    std::vector<float> target_;       // S
    float cached_gamma_ = 0.0f;
    float cached_damping_ = 0.0f;
    bool decay_factors_valid_ = false;
};

} // namespace nivora::engine
