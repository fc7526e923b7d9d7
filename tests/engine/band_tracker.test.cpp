#include "engine/band_tracker.h"

#include "engine/frame_transform.h"
#include "tests/engine/pipeline.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

namespace nivora::engine {
namespace {
using namespace test_support;

TEST(BandTracker, OneSecondOfNoiseAtEveryRateKeepsTheStateFinite) {
    for (double rate : {200.0, 1000.0, 1234.5678, 12345.678, 22050.0, 44100.0, 48000.0, 96000.0,
                        192000.0, 768000.0}) {
        SCOPED_TRACE(rate);
        Pipeline p(rate);
        p.hops(static_cast<int>(rate / p.transform.hop()), noise(7), 3.0, 0.5);
        EXPECT_TRUE(p.all_finite());
        float peak = 0.0f;
        for (float e : p.tracker.energy())
            peak = std::max(peak, e);
        EXPECT_GT(peak, 0.0f);
    }
}

TEST(BandTracker, SilenceKeepsEverythingExactlyZero) {
    Pipeline p(48000.0);
    p.hops(50, silence, 3.0, 6.0);
    for (std::uint32_t k = 0; k < p.tracker.bands(); ++k) {
        ASSERT_EQ(p.tracker.energy()[k], 0.0f);
        ASSERT_EQ(p.tracker.estimate_re()[k], 0.0f);
        ASSERT_EQ(p.tracker.estimate_im()[k], 0.0f);
        ASSERT_EQ(p.tracker.target()[k], 0.0f);
    }
}

TEST(BandTracker, SteadySineAtBandCentreIsTonal) {
    Pipeline p(48000.0);
    for (std::uint32_t k : {40u, 200u, 600u}) {
        SCOPED_TRACE(k);
        p.tracker.reset();
        const double f = p.bank.hz[k];
        p.hops(300, [f](int, long n) {
            return float(0.5 * std::sin(2.0 * std::numbers::pi * f * n / 48000.0));
        });
        const float e = p.tracker.energy()[k];
        ASSERT_GT(e, 0.0f);
        EXPECT_NEAR(p.tracker.estimate_re()[k] / e, 0.5f, 0.01f);
        EXPECT_NEAR(p.tracker.estimate_im()[k] / e, 0.0f, 0.01f);
    }
}

TEST(BandTracker, NoiseIsLessTonalThanASine) {
    // Noise turns the phase at random, so arg T averages out and T.re / E stays well below a
    // sine's 0.5. It is not near 0: the resonators are narrow against the 200 Hz hop rate, so
    // their output still correlates from one hop to the next (most in the narrowest bands).
    Pipeline p(48000.0);
    p.hops(400, noise(3));
    const auto mean_ratio = [&](std::span<const float> t, std::uint32_t from, std::uint32_t to) {
        double sum = 0.0;
        for (std::uint32_t k = from; k < to; ++k)
            sum += t[k] / p.tracker.energy()[k];
        return sum / (to - from);
    };
    const std::uint32_t count = p.tracker.bands();
    EXPECT_NEAR(mean_ratio(p.tracker.estimate_im(), 1, count - 1), 0.0, 0.01);
    EXPECT_LT(mean_ratio(p.tracker.estimate_re(), 517, count - 1), 0.45); // the 50 Hz bands
    // |r2 conj(q)| <= (|r2|^2 + |q|^2) / 2 per channel, so |T| <= E / 2 in every band.
    for (std::uint32_t k = 0; k < count; ++k) {
        const float t = std::hypot(p.tracker.estimate_re()[k], p.tracker.estimate_im()[k]);
        ASSERT_LE(t, 0.5f * p.tracker.energy()[k] * 1.0001f) << k;
    }
}

TEST(BandTracker, EnvelopeDecaysAtTheTiltedRate) {
    // After the resonators have rung out, E falls by G per hop:
    // ln G = -2.3 decay 0.005 (1 + damping (k + 0.5) / K).
    const struct {
        double decay, damping;
    } cases[] = {{3.0, 0.0}, {1.0, 6.0}, {5.0, -0.95}, {0.5, 2.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.decay << " " << c.damping);
        Pipeline p(48000.0);
        p.hops(100, noise(11), c.decay, c.damping);
        p.hops(150, silence, c.decay, c.damping);
        const std::vector<float> before(p.tracker.energy().begin(), p.tracker.energy().end());
        p.hops(10, silence, c.decay, c.damping);
        const std::uint32_t count = p.tracker.bands();
        for (std::uint32_t k : {0u, 100u, count / 2, count - 1}) {
            const double measured = std::log(p.tracker.energy()[k] / before[k]) / 10.0;
            const double expected = -2.3 * c.decay * 0.005 * (1.0 + c.damping * (k + 0.5) / count);
            EXPECT_NEAR(measured, expected, 1e-3 * std::abs(expected) + 1e-6) << k;
        }
        if (c.damping == 6.0) {
            const double top = std::log(p.tracker.energy()[count - 1] / before[count - 1]);
            const double bottom = std::log(p.tracker.energy()[0] / before[0]);
            // The top band decays about 7 times as fast as the bottom band.
            const double expected = (1.0 + 6.0 * (count - 0.5) / count) / (1.0 + 6.0 * 0.5 / count);
            EXPECT_NEAR(top / bottom, expected, 1e-3);
        }
    }
}

// Per band: centre frequency and how fast E falls once the resonators have rung out, in
// ln(energy) per second.
struct BandDecay {
    std::vector<float> hz;
    std::vector<double> per_second;
};

BandDecay measure_band_decay(double rate, double decay, double damping) {
    Pipeline p(rate);
    p.hops(100, noise(11), decay, damping);
    p.hops(150, silence, decay, damping);
    const std::vector<float> before(p.tracker.energy().begin(), p.tracker.energy().end());
    const int hops = 10;
    p.hops(hops, silence, decay, damping);
    const double seconds = hops * double(p.transform.hop()) / rate;
    BandDecay out{std::vector<float>(p.bank.hz.begin(), p.bank.hz.end()), {}};
    for (std::uint32_t k = 0; k < p.tracker.bands(); ++k)
        out.per_second.push_back(std::log(p.tracker.energy()[k] / before[k]) / seconds);
    return out;
}

// The 48 kHz rate at frequency f: linear between its bands, the top band's above 24 kHz.
double decay_at(const BandDecay& reference, float f) {
    const auto above = std::upper_bound(reference.hz.begin(), reference.hz.end(), f);
    const auto j = static_cast<std::size_t>(above - reference.hz.begin()) - 1;
    if (j + 1 >= reference.hz.size()) return reference.per_second.back();
    const double t = (f - reference.hz[j]) / (reference.hz[j + 1] - reference.hz[j]);
    return reference.per_second[j] + (reference.per_second[j + 1] - reference.per_second[j]) * t;
}

TEST(BandTracker, ToneShapesTheTailByFrequencyAlikeAtEveryRate) {
    // A project must sound the same at any rate: each band decays as the 48 kHz bank does at the
    // band's frequency, although the band count grows with the rate.
    const struct {
        double decay, damping;
    } settings[] = {{3.0, 0.44}, {1.0, 6.0}, {2.0, -0.95}}; // Tone 80 %, 0 % and 100 %
    for (const auto& s : settings) {
        const BandDecay reference = measure_band_decay(48000.0, s.decay, s.damping);
        for (double rate : {22050.0, 32000.0, 44100.0, 96000.0, 192000.0}) {
            SCOPED_TRACE(testing::Message() << s.decay << " " << s.damping << " at " << rate);
            const BandDecay measured = measure_band_decay(rate, s.decay, s.damping);
            for (std::size_t k = 0; k < measured.hz.size(); ++k) {
                const double expected = decay_at(reference, measured.hz[k]);
                ASSERT_NEAR(measured.per_second[k], expected, 0.03 * std::abs(expected))
                    << "band " << k << " at " << measured.hz[k] << " Hz";
            }
        }
    }
}

TEST(BandTracker, DecayZeroNeverFalls) {
    Pipeline p(48000.0);
    std::vector<float> previous(p.tracker.bands(), 0.0f);
    for (int i = 0; i < 60; ++i) {
        p.hop(noise(100 + i), 0.0, 0.0);
        for (std::uint32_t k = 0; k < p.tracker.bands(); ++k) {
            ASSERT_GE(p.tracker.energy()[k], previous[k]);
            previous[k] = p.tracker.energy()[k];
        }
    }
    for (int i = 0; i < 200; ++i) {
        p.hop(silence, 0.0, 3.0);
        for (std::uint32_t k = 0; k < p.tracker.bands(); ++k) {
            ASSERT_GE(p.tracker.energy()[k], previous[k]);
            previous[k] = p.tracker.energy()[k];
        }
    }
}

TEST(BandTracker, BandZeroSeesTheNyquistCoefficient) {
    FrameTransform transform;
    ASSERT_TRUE(transform.configure(48000.0, 2));
    BandBank bank;
    bank.build(48000.0, transform.block_length(), transform.fft_size(), transform.hop());
    BandTracker tracker;
    tracker.configure(2, bank.size());
    std::vector<std::complex<float>> spectrum(transform.bins());
    spectrum[0] = {0.0f, 1.0f}; // Nyquist only
    const std::complex<float>* spectra[2] = {spectrum.data(), spectrum.data()};
    tracker.track(bank, spectra, 1.0, 0.0);
    EXPECT_GT(tracker.energy()[0], 0.0f);
    EXPECT_EQ(tracker.energy()[bank.size() / 2], 0.0f);
}

TEST(BandTracker, NonFiniteBandStateIsZeroedAndTheRestCarriesOn) {
    Pipeline p(48000.0);
    p.hops(20, noise(5));
    const std::uint32_t bins = p.transform.bins();
    std::vector<std::complex<float>> poisoned(bins, {1.0f, 0.5f});
    poisoned[10] = {std::numeric_limits<float>::quiet_NaN(), 0.0f};
    poisoned[200] = {3.0e30f, -3.0e30f}; // finite, but its energy overflows
    const std::complex<float>* spectra[2] = {poisoned.data(), p.transform.spectrum(1).data()};
    p.tracker.track(p.bank, spectra, 3.0, 0.0);
    EXPECT_TRUE(p.all_finite());
    p.hops(20, noise(6));
    EXPECT_TRUE(p.all_finite());
    float peak = 0.0f;
    for (float e : p.tracker.energy())
        peak = std::max(peak, e);
    EXPECT_GT(peak, 0.0f);
}

TEST(BandTracker, ExtremeParametersStayFinite) {
    // Parameters are only checked for finiteness upstream; growth and poles must not poison S.
    for (double decay : {-20.0, -1000.0, 1.0e6, 1.0e300}) {
        SCOPED_TRACE(decay);
        Pipeline p(48000.0);
        p.hops(200, noise(9), decay, 1.0e10);
        EXPECT_TRUE(p.all_finite());
    }
}

} // namespace
} // namespace nivora::engine
