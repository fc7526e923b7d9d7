/*
 * Tests the sparkle generator, stepped hop by hop on top of the shared tracking pipeline. The
 * tests cover its random draws, exact silence on silent input, each oscillator's squared magnitude
 * against its power, seeding, density choosing the loudest bands within the cuts, the one-octave
 * shimmer shift, and finite output under extreme settings. SparklePipeline owns one Pipeline and
 * one SparkleGenerator. For each hop it runs the pipeline first, then steps the generator on the
 * bank, the tracker and writable pointers to both channels' spectra, which the silence and cut
 * tests then read back.
 */
#include "engine/sparkle_generator.h"

#include "tests/engine/pipeline.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <random>

namespace nivora::engine {
namespace {
using namespace test_support;

// The tracking pipeline with a sparkle generator on top, as the engine runs them per hop.
struct SparklePipeline {
    // configure runs in the constructor, for two channels at the transform's FFT size, so every
    // hop below steps a configured generator.
    explicit SparklePipeline(std::uint32_t seed, double rate = 48000.0)
        : pipeline(rate), sparkles(seed) {
        sparkles.configure(pipeline.bank, 2, rate, pipeline.transform.fft_size());
    }

    // Each iteration is one hop: the pipeline analyses the next block from source with the given
    // decay, then the generator steps on that hop's fresh spectra.
    void hops(int count, const std::function<float(int, long)>& source,
              const SparkleSettings& settings, double decay = 3.0) {
        for (int i = 0; i < count; ++i) {
            pipeline.hop(source, decay, 0.0);
            std::complex<float>* spectra[2] = {pipeline.transform.spectrum(0).data(),
                                               pipeline.transform.spectrum(1).data()};
            sparkles.step(pipeline.bank, pipeline.tracker, settings, spectra);
        }
    }

    // Counts bands whose weight is above zero, so a band at partial weight counts as sounding.
    std::uint32_t sounding(std::uint32_t channel) const {
        const auto w = sparkles.weight(channel);
        return static_cast<std::uint32_t>(
            std::count_if(w.begin(), w.end(), [](float v) { return v > 0.0f; }));
    }

    Pipeline pipeline;
    SparkleGenerator sparkles;
};

TEST(SparkleGenerator, DrawsSitOnThe24BitGridInGeneratorOrder) {
    SparkleGenerator sparkles(1234u);
    std::mt19937 reference(1234u);
    for (int i = 0; i < 1000; ++i) {
        const float u = sparkles.draw();
        // Each draw uses one 32-bit output of an mt19937 with the same seed, keeps its top 24 bits
        // and divides by 2^24. The results lie in [0, 1) on a 1/16777216 grid and follow the
        // generator's order.
        ASSERT_EQ(u, static_cast<float>(reference() >> 8) / 16777216.0f);
        ASSERT_GE(u, 0.0f);
        ASSERT_LT(u, 1.0f);
    }
}

TEST(SparkleGenerator, SilenceStaysExactlyZero) {
    SparklePipeline p(5u);
    p.hops(40, silence, SparkleSettings{});
    for (std::uint32_t c = 0; c < 2; ++c) {
        for (std::uint32_t k = 0; k < p.pipeline.bank.size(); ++k) {
            ASSERT_EQ(p.sparkles.power(c)[k], 0.0f);
            ASSERT_EQ(p.sparkles.oscillator_re(c)[k], 0.0f);
            ASSERT_EQ(p.sparkles.oscillator_im(c)[k], 0.0f);
        }
        for (auto z : p.pipeline.transform.spectrum(c))
            ASSERT_EQ(z, std::complex<float>{});
    }
}

TEST(SparkleGenerator, OscillatorPowerFollowsA) {
    SparklePipeline p(6u);
    SparkleSettings settings;
    // A speed of 40 triggers often enough that many oscillators are running after 60 hops.
    settings.speed = 40.0;
    p.hops(60, noise(1), settings);
    int active = 0;
    for (std::uint32_t c = 0; c < 2; ++c) {
        for (std::uint32_t k = 0; k < p.pipeline.bank.size(); ++k) {
            const float a = p.sparkles.power(c)[k];
            const float re = p.sparkles.oscillator_re(c)[k];
            const float im = p.sparkles.oscillator_im(c)[k];
            ASSERT_TRUE(std::isfinite(a) && std::isfinite(re) && std::isfinite(im));
            if (re == 0.0f && im == 0.0f) continue; // stopped until its next trigger
            ++active;
            // The squared magnitude of the running oscillator must match the tracked power to a
            // relative 1e-4.
            ASSERT_NEAR(re * re + im * im, a, 1e-4f * a) << c << " " << k;
        }
    }
    EXPECT_GT(active, 1000);
}

TEST(SparkleGenerator, SameSeedSameSparklesOtherSeedOthers) {
    SparklePipeline a(77u), b(77u), c(78u);
    SparkleSettings settings;
    settings.shimmer = 0.5;
    settings.sparkle_density = 0.7;
    a.hops(30, noise(2), settings);
    b.hops(30, noise(2), settings);
    c.hops(30, noise(2), settings);
    const auto pa = a.sparkles.oscillator_re(1);
    const auto pb = b.sparkles.oscillator_re(1);
    const auto pc = c.sparkles.oscillator_re(1);
    EXPECT_TRUE(std::equal(pa.begin(), pa.end(), pb.begin()));
    // Seed 78 must give different values from seed 77 on the same input.
    EXPECT_FALSE(std::equal(pa.begin(), pa.end(), pc.begin()));
}

TEST(SparkleGenerator, DensityKeepsTheLoudest) {
    const struct { double density; } cases[] = {{0.0}, {0.3}, {0.5}, {0.9}, {1.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.density);
        SparklePipeline p(9u);
        SparkleSettings settings;
        settings.sparkle_density = c.density;
        p.hops(50, noise(3), settings);
        // Candidates: oscillators within the cuts.
        const auto osc_bin = p.sparkles.osc_bin();
        std::vector<std::uint32_t> candidates;
        for (std::uint32_t k = 0; k < osc_bin.size(); ++k) {
            // osc_bin is read as a position in a 1024-point transform at 48 kHz, so bin 1 is
            // 46.875 Hz. Only positions between the default cuts of 20 Hz and 20 kHz are
            // candidates.
            const double f = (osc_bin[k] / 1024.0f) * 48000.0f;
            if (20.0 <= f && f <= 20000.0) candidates.push_back(k);
        }
        const std::uint32_t j = static_cast<std::uint32_t>(candidates.size());
        ASSERT_GT(j, 500u);
        const float delta = static_cast<float>(c.density);
        // The expected count is n = density^3 * (j - 1) + 1. For example, with j = 801 and density
        // 0.5, n = 0.125 * 800 + 1 = 101 exactly. Density 0.3 gives 0.027 * 800 + 1 = 22.6, which
        // means 22 full bands plus one at partial weight.
        const float n = delta * delta * delta * static_cast<float>(j - 1) + 1.0f;
        const std::uint32_t m = c.density >= 1.0 ? j : static_cast<std::uint32_t>(std::floor(n));
        for (std::uint32_t ch = 0; ch < 2; ++ch) {
            const auto w = p.sparkles.weight(ch);
            const auto a = p.sparkles.power(ch);
            std::uint32_t full = 0, partial = 0;
            float quietest_full = INFINITY, loudest_rest = 0.0f;
            for (std::uint32_t k : candidates) {
                if (w[k] == 1.0f) {
                    ++full;
                    quietest_full = std::min(quietest_full, a[k]);
                } else {
                    if (w[k] > 0.0f) ++partial;
                    loudest_rest = std::max(loudest_rest, a[k]);
                }
            }
            EXPECT_EQ(full, m);
            // A fractional n leaves exactly one band between weight 0 and 1; an integral n, or
            // full density, leaves none.
            EXPECT_EQ(partial, (m < j && n > std::floor(n)) ? 1u : 0u);
            EXPECT_EQ(p.sounding(ch), full + partial); // nothing outside the cuts sounds
            // When some candidates are left out, every full-weight band is at least as loud as any
            // band not at full weight.
            if (m < j) {
                EXPECT_GE(quietest_full, loudest_rest);
            }
        }
    }
}

TEST(SparkleGenerator, DensityZeroSoundsExactlyOneBandPerChannel) {
    SparklePipeline p(10u);
    SparkleSettings settings;
    settings.sparkle_density = 0.0;
    // Density 0 gives n = 1, so after every group of five hops exactly one band per channel must
    // sound, whatever the noise.
    for (int i = 0; i < 20; ++i) {
        p.hops(5, noise(4 + i), settings);
        EXPECT_EQ(p.sounding(0), 1u);
        EXPECT_EQ(p.sounding(1), 1u);
    }
}

TEST(SparkleGenerator, CutsAboveEveryOscillatorSilenceTheSpectrum) {
    SparklePipeline p(11u);
    SparkleSettings settings;
    // Both cuts lie above 24 kHz, the Nyquist frequency at 48 kHz, so no oscillator is inside them
    // and both spectra must be all zero.
    settings.low_cut_hz = 30000.0;
    settings.high_cut_hz = 40000.0;
    p.hops(30, noise(5), settings);
    for (std::uint32_t c = 0; c < 2; ++c) {
        EXPECT_EQ(p.sounding(c), 0u);
        for (auto z : p.pipeline.transform.spectrum(c))
            ASSERT_EQ(z, std::complex<float>{});
    }
}

TEST(SparkleGenerator, ShimmerShiftsByOneOctave) {
    for (double shimmer : {0.0, 1.0}) {
        SCOPED_TRACE(shimmer);
        SparklePipeline p(12u);
        SparkleSettings settings;
        settings.shimmer = shimmer;
        settings.speed = 100.0; // about every second hop
        p.hops(20, noise(6), settings);
        const auto& bank = p.pipeline.bank;
        // A position at or past bin 511 cannot be kept, so a band that would land there is
        // expected at position 0.
        const float last = 511.0f;
        for (std::uint32_t k = 0; k < bank.size(); ++k) {
            // Shimmer 1 moves a triggered band to twice its bin, one octave up. Bin 100 goes to
            // 200, while bin 300 would reach 600, past 511, and so sits at 0.
            const float position = p.sparkles.osc_bin()[k];
            const float own = bank.bin[k];
            if (shimmer == 0.0) {
                ASSERT_TRUE(position == own || (own >= last && position == 0.0f)) << k;
            } else {
                // Every band has triggered by now: shifted, or silenced when no room is left.
                ASSERT_TRUE(position == own + own || (own + own >= last && position == 0.0f))
                    << k << " " << position << " " << own;
            }
        }
    }
}

TEST(SparkleGenerator, ExtremeSettingsNeitherHangNorPoison) {
    // Each row fills SparkleSettings in declaration order. The values include negatives, 1e30,
    // 1e300, a density of 2 and cuts far above the Nyquist frequency.
    const SparkleSettings cases[] = {
        {5.0, 12.0, 1.0, 1.0e30, 0.0, 1.0e9},   // octave loop on the 0 Hz band
        {1.0e6, -1.0e6, 0.5, 3.0, -1.0, 1.0e9}, // swelling without bound
        {-5.0, 1.0e6, 2.0, -1.0, 20.0, 20000.0},
        {1.0e300, 1.0e300, -3.0, 0.5, 20.0, 20000.0},
    };
    for (const SparkleSettings& settings : cases) {
        SparklePipeline p(13u);
        p.hops(30, noise(7, 100.0f), settings);
        for (std::uint32_t c = 0; c < 2; ++c) {
            for (std::uint32_t k = 0; k < p.pipeline.bank.size(); ++k) {
                // Every one of the 30 hops must return, and every power, oscillator and spectrum
                // value must stay finite.
                ASSERT_TRUE(std::isfinite(p.sparkles.power(c)[k]));
                ASSERT_TRUE(std::isfinite(p.sparkles.oscillator_re(c)[k]));
            }
            for (auto z : p.pipeline.transform.spectrum(c)) {
                ASSERT_TRUE(std::isfinite(z.real()) && std::isfinite(z.imag()));
            }
        }
    }
}

} // namespace
} // namespace nivora::engine
