#pragma once

#include "engine/aligned_vector.h"
#include "engine/band_bank.h"
#include "engine/band_tracker.h"
#include "engine/float4.h"
#include "engine/mt19937.h"

#include <array>
#include <complex>
#include <cstdint>
#include <span>
#include <vector>

namespace nivora::engine {

// The parameters the sparkle generator reads at each hop (the engine's current targets).
struct SparkleSettings {
    double speed = 5.0;
    double sparkle_decay = 12.0;
    double sparkle_density = 1.0;
    double shimmer = 0.0;
    double low_cut_hz = 20.0;
    double high_cut_hz = 20000.0;
};

// Makes the wet sound: one sinusoidal oscillator ("sparkle") per channel and band.
//
// At each hop a sparkle is re-triggered with probability speed * 5 ms, or at once when its power
// A rose above the band's level times the 12 dB ceiling. A trigger draws A from the band's
// target level S and a per-hop phase step Ph from the phase-advance estimator T, spread at
// random the less tonal the band is (τ = 2 T.re / E - 1: 0 when tonal). With probability
// `shimmer` the new sparkle jumps one octave up (Ph squared, power times sqrt(shimmer)).
// Between triggers A is multiplied by M, about 10^(-sparkle_decay/20) per trigger period.
// The oscillator O turns by Ph each hop and is rescaled to |O|^2 = A.
// Of the candidates whose frequency lies within the cuts only the loudest sound (density), and
// they are written into each channel's packed spectrum by linear interpolation between entries.
//
// The random draws come in a fixed order (per channel, per band: trigger test, then three on a
// trigger, then one on a re-seed) from one MT19937, so a seed fixes the sound.
// configure() allocates; reset() and step() do not, and run on the audio thread.
class SparkleGenerator {
  public:
    static constexpr double kCeilingDb = 12.0;
    static constexpr float kShiftLimitHz = 240000.0f;
    // A shift doubles the frequency, so 32 steps carry any band above 3 Hz past the shift limit;
    // the bound only matters for the band at 0 Hz, which never gets there.
    static constexpr int kMaxOctaveSteps = 32;

    explicit SparkleGenerator(std::uint32_t seed) : rng_(seed) {}

    // [main thread, at configure] Sizes the state for `channels` x bank.size() and sets every
    // oscillator position to its band's bin. Throws std::bad_alloc.
    void configure(const BandBank& bank, std::uint32_t channels, double sample_rate,
                   std::uint32_t fft_size);

    // [audio thread] Zeroes A, Ph and O. Oscillator positions and the generator stay as they are.
    void reset();

    // [audio thread] One hop, right after BandTracker::track or track_deferred (whose target
    // level it completes on the way): triggers and fades every sparkle, advances the
    // oscillators, chooses who sounds and rewrites every channel's spectrum (spectra[c] has
    // fft_size / 2 packed entries).
    void step(const BandBank& bank, BandTracker& tracker, const SparkleSettings& settings,
              std::span<std::complex<float>* const> spectra);

    // [audio thread] Next uniform draw in [0, 1) on a grid of 2^-24.
    float draw() {
        if (draw_pos_ == Mt19937::kSize) refill_draws();
        return draws_[draw_pos_++];
    }

    // True when every sparkle's power A and oscillator O are exact zeros (of either sign). With a
    // zero target level every later hop leaves them so: a trigger then draws a power of 0.
    bool is_silent() const;

    std::uint32_t channels() const { return channels_; }
    std::span<const float> power(std::uint32_t channel) const { return state_[channel].power; }
    std::span<const float> weight(std::uint32_t channel) const { return state_[channel].weight; }
    std::span<const float> oscillator_re(std::uint32_t channel) const {
        return state_[channel].o_re;
    }
    std::span<const float> oscillator_im(std::uint32_t channel) const {
        return state_[channel].o_im;
    }
    // Fractional spectrum position of each band's oscillators, shared by the channels.
    std::span<const float> osc_bin() const { return osc_bin_; }

  private:
    struct ChannelState {
        AlignedVector<float> power;        // A
        AlignedVector<float> ph_re, ph_im; // Ph
        AlignedVector<float> o_re, o_im;   // O
        AlignedVector<float> weight;       // W of this hop
        // The bands with W > 0, ascending: the first sounding_count entries.
        AlignedVector<std::uint32_t> sounding;
        std::uint32_t sounding_count = 0;
    };
    struct HopConstants {
        float trigger_probability;
        float start_gain; // amp0
        float fade;       // M
        float shimmer;
        float shift_gain; // sqrt(shimmer)
    };

    static HopConstants hop_constants(const SparkleSettings& settings);
    // A channel's share of a band's target level: level / channels. Dividing by a power of two
    // and multiplying by its reciprocal give the same float, and the multiply is far cheaper.
    template <class T>
    T share_of_level(T level) const {
        if (share_is_exact_) return level * splat<T>(channel_share_);
        return level / splat<T>(static_cast<float>(channels_));
    }
    void refill_draws();
    void refill_draws_wide();
    void trigger_fade_advance(std::uint32_t channel, const BandBank& bank, BandTracker& tracker,
                              const HopConstants& constants);
    // The band loop of trigger_fade_advance, the oscillators advanced T's width at a time.
    template <class T>
    void trigger_fade_advance_lanes(std::uint32_t channel, const BandBank& bank,
                                    BandTracker& tracker, const HopConstants& constants);
    void trigger_fade_advance_wide(std::uint32_t channel, const BandBank& bank,
                                   BandTracker& tracker, const HopConstants& constants);
    // The trigger and fade step of one band, every case.
    void trigger_band(ChannelState& s, std::uint32_t k, const BandBank& bank,
                      const BandTracker& tracker, const HopConstants& constants);
    // A new sparkle for band k at level lvl: phase step and position set, its power returned.
    float retrigger(ChannelState& s, std::uint32_t k, float lvl, const BandBank& bank,
                    const BandTracker& tracker, const HopConstants& constants);
    // The common case for the bands k .. k + 3 at once: none at its ceiling, none drawn to
    // trigger, and all or none re-seeded. False, changing nothing, when that does not hold.
    bool fade_four(ChannelState& s, std::uint32_t k, const BandTracker& tracker,
                   const HopConstants& constants);
    // The oscillators of the bands k .. k + lanes one hop on; a band whose state is no longer
    // finite is zeroed.
    template <class T>
    void advance_bands(ChannelState& s, std::uint32_t k);
    void choose_sounding(const SparkleSettings& settings);
    void find_candidates(double low_cut_hz, double high_cut_hz);
    // Every band's spectrum entry and the two values it adds there, for one channel.
    void prepare_contributions(const ChannelState& s);
    template <class T>
    void prepare_contributions_lanes(const ChannelState& s);
    void prepare_contributions_wide(const ChannelState& s);
    void resynthesise(std::uint32_t channel, std::complex<float>* spectrum);

    Mt19937 rng_;
    // The generator's numbers as draws, a twist at a time; draw_pos_ is the next one to use.
    std::array<float, Mt19937::kSize> draws_{};
    std::uint32_t draw_pos_ = Mt19937::kSize;
    std::uint32_t channels_ = 0;
    float channel_share_ = 1.0f;
    bool share_is_exact_ = true;
    bool wide_ = false; // eight bands at a time where they can (chosen at configure)
    std::uint32_t bands_ = 0;
    std::uint32_t bins_ = 0;
    float sample_rate_ = 0.0f;
    float fft_size_ = 0.0f;
    float ceiling_ = 0.0f;
    std::vector<ChannelState> state_;
    AlignedVector<float> osc_bin_;
    AlignedVector<std::uint32_t> candidates_; // bands within the cuts, this hop
    AlignedVector<std::uint32_t> keys_;       // ranking keys of their powers, selection scratch
    AlignedVector<std::uint32_t> in_cut_;     // per band: all ones when a candidate this hop
    AlignedVector<std::uint32_t> rank_keys_;  // per band: ranking key (0 outside the cuts)
    // Resynthesis scratch, per band: what it adds to its entry and to the next one, as
    // (lo_re, lo_im, hi_re, hi_im).
    AlignedVector<float> contributions_;
    AlignedVector<std::uint32_t> entry_; // resynthesis scratch: spectrum entry per band
    // The candidates depend only on the positions and the cuts; they are kept while neither
    // moves. Likewise every channel's weights while every candidate sounds at full weight.
    std::uint32_t candidate_count_ = 0;
    bool candidates_valid_ = false;
    bool positions_moved_ = false;
    bool all_sounding_valid_ = false;
    double candidates_low_cut_ = 0.0;
    double candidates_high_cut_ = 0.0;
};

} // namespace nivora::engine
