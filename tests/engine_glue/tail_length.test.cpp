// The clap.tail law: the figures it gives, and the engine's envelopes falling by it.
#include "product/engine/tail_length.h"

#include "engine/nivora_engine.h"
#include "product/engine/engine_param_mapping.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

using namespace nivora::product;

namespace {

ParamSamples with_length_and_tone(double length, double tone) {
    ParamSamples samples = default_param_samples();
    samples[param_slot::length].value = length;
    samples[param_slot::tone].value = tone;
    return samples;
}

TailBank bank_at(double rate) {
    const auto bank = tail_bank_for_rate(rate);
    EXPECT_TRUE(bank.has_value()) << rate;
    return bank.value_or(TailBank{});
}

// The slowest band's factor per hop, as the engine computes it.
double slowest_factor(const ParamSamples& samples, const TailBank& bank) {
    const auto block = map_engine_params(samples);
    const float gamma = static_cast<float>(
        static_cast<double>(static_cast<float>(block.decay * 5.0 / 1000.0)) * -2.3);
    const float tilt = block.damping >= 0.0f ? bank.lowest_tilt : bank.highest_tilt;
    return std::exp((block.damping * tilt + 1.0f) * gamma);
}

// Hops for that factor alone to bring a power down 90 dB.
std::uint32_t envelope_hops(const ParamSamples& samples, const TailBank& bank) {
    return static_cast<std::uint32_t>(
        std::ceil(9.0 * std::log(10.0) / -std::log(slowest_factor(samples, bank))));
}

// The hops the tail counts (without the two frame lengths).
std::uint32_t tail_hops(std::uint32_t tail, const TailBank& bank) {
    EXPECT_EQ((tail - 2 * bank.block_length) % bank.hop, 0u);
    return (tail - 2 * bank.block_length) / bank.hop;
}

// One engine fed noise, then silence, hop by hop.
class NoiseThenSilence {
  public:
    NoiseThenSilence(double rate, const ParamSamples& samples) : engine_(1234u) {
        EXPECT_TRUE(engine_.configure(rate, 4096));
        EXPECT_TRUE(engine_.apply_params_without_ramp(map_engine_params(samples)));
        in_.resize(engine_.transform().hop());
        out_left_.resize(in_.size());
        out_right_.resize(in_.size());
    }
    void hop(bool noise) {
        for (float& x : in_) {
            seed_ = seed_ * 1664525u + 1013904223u;
            x = noise ? (static_cast<float>(seed_ >> 8) / 16777216.0f - 0.5f) * 0.6f : 0.0f;
        }
        const auto n = static_cast<std::uint32_t>(in_.size());
        ASSERT_TRUE(engine_.process(in_, in_, out_left_, out_right_, n));
    }
    std::vector<float> energy() const {
        return {engine_.tracker().energy().begin(), engine_.tracker().energy().end()};
    }
    const nivora::engine::NivoraEngine& engine() const { return engine_; }

  private:
    nivora::engine::NivoraEngine engine_;
    std::vector<float> in_, out_left_, out_right_;
    std::uint32_t seed_ = 99;
};

} // namespace

TEST(TailLength, BankFiguresFollowTheRate) {
    nivora::engine::NivoraEngine engine(1u);
    ASSERT_TRUE(engine.configure(48000.0, 240));
    const auto bands = static_cast<float>(engine.band_count());
    EXPECT_EQ(engine.band_count(), 869u);

    const TailBank at48 = bank_at(48000);
    EXPECT_EQ(at48, tail_bank(engine.bank(), engine.transform().hop(),
                              engine.transform().block_length()));
    EXPECT_EQ(at48.hop, 240u);
    EXPECT_EQ(at48.block_length, 960u);
    // At 48 kHz band k of K sits at (k + 0.5) / K on the damping tilt.
    EXPECT_FLOAT_EQ(at48.lowest_tilt, 0.5f / bands);
    EXPECT_FLOAT_EQ(at48.highest_tilt, (bands - 0.5f) / bands);
    // The narrowest bands are about 3 Hz wide: exp(-2 pi 3.1 Hz * 5 ms).
    EXPECT_NEAR(at48.narrowest_pole, 0.907, 0.002);

    const TailBank at96 = bank_at(96000);
    EXPECT_EQ(at96.hop, 480u);
    EXPECT_EQ(at96.block_length, 1920u);
    EXPECT_EQ(at96.lowest_tilt, at48.lowest_tilt);
    EXPECT_EQ(at96.highest_tilt, at48.highest_tilt); // bands above 24 kHz take the top value
    EXPECT_EQ(at96.narrowest_pole, at48.narrowest_pole);

    const TailBank at44 = bank_at(44100);
    EXPECT_EQ(at44.hop, 220u);
    EXPECT_EQ(at44.block_length, 882u);
    EXPECT_EQ(at44.lowest_tilt, at48.lowest_tilt);
    EXPECT_LT(at44.highest_tilt, at48.highest_tilt); // its top band is 22.05 kHz

    EXPECT_FALSE(tail_bank_for_rate(100.0).has_value());
    EXPECT_FALSE(tail_bank_for_rate(std::numeric_limits<double>::quiet_NaN()).has_value());
    EXPECT_FALSE(tail_bank_for_rate(0.0).has_value());
}

// Length 1 s makes every envelope fall 30 dB a second (decay 3), so 90 dB take about 3 s, a
// little more for the resonators still feeding the envelope at first and the two frames.
TEST(TailLength, TheDefaultsRingAboutThreeSeconds) {
    const TailBank bank = bank_at(48000);
    const ParamSamples defaults = default_param_samples();
    const std::uint32_t tail = tail_samples(defaults, bank);
    const std::uint32_t hops = tail_hops(tail, bank);
    EXPECT_EQ(envelope_hops(defaults, bank), 601u);
    EXPECT_GE(hops, 601u);
    EXPECT_LE(hops, 601u + 30u);
    EXPECT_NEAR(tail / 48000.0, 3.17, 0.02);
}

TEST(TailLength, DoublesWithTheRateAndGrowsWithLength) {
    const TailBank at48 = bank_at(48000);
    const TailBank at96 = bank_at(96000);
    const TailBank at44 = bank_at(44100);
    std::uint32_t previous = 0;
    for (double length : {0.0, 0.05, 0.1, 0.25, 0.5, 0.6, 0.75, 0.9, 0.99}) {
        SCOPED_TRACE(length);
        const ParamSamples samples = with_length_and_tone(length, 0.8);
        const std::uint32_t tail = tail_samples(samples, at48);
        EXPECT_GT(tail, previous);
        previous = tail;
        EXPECT_EQ(tail_samples(samples, at96), 2 * tail);
        // 220-sample hops at 44.1 kHz are a hair shorter than 5 ms: nearly the same time.
        EXPECT_NEAR(tail_samples(samples, at44) / 44100.0, tail / 48000.0, 0.005 * tail / 48000.0);
        // The envelope's 90 dB at 30 dB per Length, and never less.
        const double seconds = tail / 48000.0;
        const double envelope = 3.0 * length_ms(length) / 1000.0;
        EXPECT_GE(tail_hops(tail, at48), envelope_hops(samples, at48));
        if (length >= 0.25) {
            EXPECT_NEAR(seconds, envelope, 0.01 * envelope + 0.2);
        }
    }
    // Below about 0.2 s the resonators' ring-out of about 0.7 s decides.
    for (double length : {0.0, 0.02, 0.05}) {
        const double seconds = tail_samples(with_length_and_tone(length, 0.8), at48) / 48000.0;
        EXPECT_GT(seconds, 0.7) << length;
        EXPECT_LT(seconds, 0.8) << length;
    }
}

TEST(TailLength, InfiniteAtInfiniteLengthAndCappedBelowIt) {
    const TailBank at48 = bank_at(48000);
    EXPECT_EQ(tail_samples(with_length_and_tone(1.0, 0.8), at48), infinite_tail);
    EXPECT_EQ(infinite_tail, 2147483647u);
    // The effective value counts: modulation up to Infinite is infinite.
    ParamSamples modulated = with_length_and_tone(0.7, 0.8);
    modulated[param_slot::length].modulation = 0.5;
    EXPECT_EQ(tail_samples(modulated, at48), infinite_tail);
    modulated[param_slot::length].modulation = -0.2;
    EXPECT_EQ(tail_samples(modulated, at48), tail_samples(with_length_and_tone(0.5, 0.8), at48));

    // Just below Infinite (about 50 s) with the brightest Tone the slowest band rings for about
    // fifty minutes: up to 384 kHz that still fits, at 768 kHz it is capped.
    const ParamSamples longest = with_length_and_tone(std::nextafter(1.0, 0.0), 1.0);
    const std::uint32_t at48_longest = tail_samples(longest, at48);
    EXPECT_LT(at48_longest, infinite_tail);
    EXPECT_GT(at48_longest / 48000.0, 50.0 * 3.0 * 15.0);
    EXPECT_EQ(tail_samples(longest, bank_at(384000)), 8 * at48_longest);
    EXPECT_EQ(tail_samples(longest, bank_at(768000)), infinite_tail);
}

TEST(TailLength, OnlyLengthAndToneCount) {
    const TailBank bank = bank_at(48000);
    const ParamSamples base = with_length_and_tone(0.6, 0.8);
    const std::uint32_t expected = tail_samples(base, bank);
    for (std::size_t slot : {param_slot::mix, param_slot::wet_gain, param_slot::width,
                             param_slot::low_cut, param_slot::high_cut, param_slot::rate,
                             param_slot::decay, param_slot::density, param_slot::shimmer}) {
        for (double value : {-1.0, 0.0, 0.3, 1.0, 24.0, 100.0}) {
            ParamSamples changed = base;
            changed[slot].value = value;
            EXPECT_EQ(tail_samples(changed, bank), expected) << slot << " " << value;
        }
    }
}

// Tone tilts the decay by frequency: darker settings damp the highs and leave the lowest band
// slowest, bright ones (damping below 0, Tone above 6 / 6.95) slow the highest band down.
TEST(TailLength, ToneDecidesWhichBandIsSlowest) {
    const TailBank bank = bank_at(48000);
    const auto tail = [&](double tone) {
        return tail_samples(with_length_and_tone(0.5, tone), bank);
    };
    EXPECT_LE(tail(0.0), tail(0.8));
    EXPECT_LE(tail(0.8), tail(6.0 / 6.95));
    EXPECT_LT(tail(6.0 / 6.95), tail(0.9));
    EXPECT_LT(tail(0.9), tail(1.0));
    // At Tone 1 the top band decays at 1 - 0.95 tilt of the rate: about twenty times slower.
    EXPECT_NEAR(static_cast<double>(tail(1.0)) / tail(6.0 / 6.95),
                1.0 / (1.0 - 0.95 * bank.highest_tilt), 1.5);
}

// The envelope part against the engine itself: from a hop well into the silence (the input
// gone, the resonators rung out), every band's envelope falls at least 90 dB within the slowest
// band's hops, and the slowest band not more than one hop further.
TEST(TailLength, TheSlowestEnvelopeFallsNinetyDecibelsInItsHops) {
    struct Case {
        double length, tone;
    };
    for (const Case c : {Case{0.5, 0.8}, Case{0.1, 1.0}, Case{0.3, 0.0}}) {
        SCOPED_TRACE(testing::Message() << "Length " << c.length << " Tone " << c.tone);
        const ParamSamples samples = with_length_and_tone(c.length, c.tone);
        NoiseThenSilence run(48000.0, samples);
        const TailBank bank = bank_at(48000.0);
        for (int i = 0; i < 200; ++i)
            run.hop(true);
        for (int i = 0; i < 200; ++i)
            run.hop(false);
        const std::vector<float> start = run.energy();
        const std::uint32_t hops = envelope_hops(samples, bank);
        for (std::uint32_t i = 0; i < hops; ++i)
            run.hop(false);
        const std::vector<float> end = run.energy();

        const float damping = map_engine_params(samples).damping;
        const float slowest_tilt = damping >= 0.0f ? bank.lowest_tilt : bank.highest_tilt;
        bool slowest_seen = false;
        for (std::size_t k = 0; k < start.size(); ++k) {
            // Bands that fell to the bottom of the float range already have no fall left to see.
            if (!(start[k] > 1e-27f)) continue;
            const double fall = 10.0 * std::log10(std::max(end[k], 1e-37f) / start[k]);
            EXPECT_LE(fall, -90.0 + 0.01) << "band " << k;
            if (run.engine().bank().tilt[k] == slowest_tilt && !slowest_seen) {
                slowest_seen = true;
                const double hop_db = -10.0 * std::log10(slowest_factor(samples, bank));
                EXPECT_GE(fall, -90.0 - hop_db - 0.01) << "band " << k;
            }
        }
        EXPECT_TRUE(slowest_seen) << "the slowest band carried no energy";
    }
}

// The whole tail against the engine: noise, then silence. Once the tail has passed (less the
// last frame, which only overlaps the output), every band's envelope is about 90 dB below the
// level it held while the input played, for short Lengths (the resonators' ring-out decides) and
// long ones (the envelope's decay does), at three rates. The ring-out is modelled, not exact:
// a band may end up to 4 dB short of the full 90 dB.
TEST(TailLength, EveryEnvelopeIsNinetyDecibelsDownWhenTheTailEnds) {
    struct Case {
        double rate, length, tone;
    };
    for (const Case c :
         {Case{48000.0, 0.0, 0.8}, Case{48000.0, 0.1, 0.8}, Case{48000.0, 0.5, 0.8},
          Case{44100.0, 0.0, 0.0}, Case{96000.0, 0.3, 0.8}, Case{48000.0, 0.05, 1.0}}) {
        SCOPED_TRACE(testing::Message()
                     << c.rate << " Hz, Length " << c.length << " Tone " << c.tone);
        const ParamSamples samples = with_length_and_tone(c.length, c.tone);
        NoiseThenSilence run(c.rate, samples);
        const TailBank bank = bank_at(c.rate);
        std::vector<double> level(run.engine().band_count(), 0.0);
        for (int i = 0; i < 600; ++i) {
            run.hop(true);
            if (i < 400) continue;
            const std::vector<float> energy = run.energy();
            for (std::size_t k = 0; k < level.size(); ++k)
                level[k] += energy[k] / 200.0;
        }
        const std::uint32_t tail = tail_samples(samples, bank);
        const std::uint32_t hops = (tail - bank.block_length) / bank.hop;
        for (std::uint32_t i = 0; i < hops; ++i)
            run.hop(false);
        const std::vector<float> energy = run.energy();
        double loudest = -1000.0;
        for (std::size_t k = 0; k < level.size(); ++k) {
            if (!(level[k] > 1e-20)) continue;
            loudest =
                std::max(loudest, 10.0 * std::log10(std::max<double>(energy[k], 1e-45) / level[k]));
        }
        EXPECT_LE(loudest, -86.0);
        // Nor is the tail much too long: some band is still within 10 dB of the 90.
        EXPECT_GT(loudest, -100.0);
    }
}
