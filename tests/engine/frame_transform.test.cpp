#include "engine/frame_transform.h"

#include <bit>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

namespace nivora::engine {
namespace {

struct RateCase {
    double sample_rate;
    bool accepted;
    std::uint32_t block_length, hop, fft_size;
};

TEST(FrameTransform, SizesFollowTheRateOrRefuseIt) {
    const double inf = std::numeric_limits<double>::infinity();
    const RateCase cases[] = {
        {22050, true, 441, 110, 512},
        {32000, true, 640, 160, 640},
        {44100, true, 882, 220, 1024}, // q = 7 is raised to 8
        {48000, true, 960, 240, 1024},
        {96000, true, 1920, 480, 2048},
        {192000, true, 3840, 960, 4096},
        {768000, true, 15360, 3840, 16384},
        {200, true, 4, 1, 4},
        {1000, true, 20, 5, 32},
        {1234.5678, true, 24, 6, 32},
        {12345.678, true, 246, 61, 256},
        {4.0e7, true, 800000, 200000, 1u << 20}, // the largest FFT allowed
        {150, false, 0, 0, 0},                   // hop would be 0
        {199.999, false, 0, 0, 0},
        {std::numeric_limits<double>::denorm_min(), false, 0, 0, 0},
        {5.0e7, true, 1000000, 250000, 1u << 20},
        {5.5e7, false, 0, 0, 0}, // FFT above 2^20
        {1.0e300, false, 0, 0, 0},
        {0.0, false, 0, 0, 0},
        {-48000.0, false, 0, 0, 0},
        {inf, false, 0, 0, 0},
        {std::numeric_limits<double>::quiet_NaN(), false, 0, 0, 0},
    };
    for (const RateCase& c : cases) {
        SCOPED_TRACE(c.sample_rate);
        const auto sizes = FrameTransform::sizes_for_rate(c.sample_rate);
        ASSERT_EQ(sizes.has_value(), c.accepted);
        if (!sizes) continue;
        EXPECT_EQ(sizes->block_length, c.block_length);
        EXPECT_EQ(sizes->hop, c.hop);
        EXPECT_EQ(sizes->fft_size, c.fft_size);
    }
}

TEST(FrameTransform, ConfigureRefusesUnusableRates) {
    FrameTransform transform;
    EXPECT_FALSE(transform.configure(150.0, 2));
    EXPECT_FALSE(transform.configure(std::numeric_limits<double>::denorm_min(), 2));
    EXPECT_FALSE(transform.configure(1.0e9, 2));
    EXPECT_TRUE(transform.configure(200.0, 2));
    EXPECT_EQ(transform.bins(), 2u);
}

TEST(FrameTransform, WindowAt48kHz) {
    FrameTransform transform;
    ASSERT_TRUE(transform.configure(48000.0, 2));
    const auto w = transform.window();
    ASSERT_EQ(w.size(), 960u);
    EXPECT_EQ(transform.peak_index(), 479u);
    EXPECT_NEAR(w[479], 0.8179, 5e-5);
    EXPECT_NEAR(w[239], 0.4068, 5e-5);
    EXPECT_NEAR(w[0], 0.00118, 5e-6);
    EXPECT_NEAR(w[959], 0.0, 1e-7);
    // Per phase, the squared windows overlapping there sum to 1.
    for (std::uint32_t phase : {0u, 17u, 120u, 239u}) {
        double sum = 0.0;
        for (std::uint32_t i = phase; i < 960; i += 240)
            sum += double(w[i]) * w[i];
        EXPECT_NEAR(sum, 1.0, 1e-6) << phase;
    }
}

TEST(FrameTransform, PeakIndexOfOddBlock) {
    FrameTransform transform;
    ASSERT_TRUE(transform.configure(22050.0, 1));
    const auto w = transform.window();
    const std::uint32_t p = transform.peak_index();
    for (std::uint32_t i = 0; i < w.size(); ++i)
        EXPECT_LE(w[i], w[p]);
}

TEST(FrameTransform, AnalysisPutsThePeakSampleAtIndexZero) {
    // An impulse at the window's peak becomes a flat, real spectrum of height w[P]; an impulse
    // one sample later turns every bin k by -2πk/N.
    FrameTransform transform;
    ASSERT_TRUE(transform.configure(48000.0, 1));
    const std::uint32_t length = transform.block_length();
    const std::uint32_t p = transform.peak_index();
    const std::uint32_t n = transform.fft_size();
    for (std::uint32_t offset : {0u, 1u}) {
        std::vector<float> frame(length, 0.0f);
        frame[p + offset] = 1.0f;
        // Write in odd pieces so the ring wraps.
        std::vector<float> noise(333, 0.25f);
        transform.write_input(0, noise.data(), 333);
        transform.advance_input(333);
        transform.write_input(0, frame.data(), 500);
        transform.advance_input(500);
        transform.write_input(0, frame.data() + 500, length - 500);
        transform.advance_input(length - 500);
        transform.analyse(0);
        const auto spectrum = transform.spectrum(0);
        const float height = transform.window()[p + offset];
        EXPECT_NEAR(spectrum[0].real(), height, 1e-5);
        EXPECT_NEAR(spectrum[0].imag(), offset == 0 ? height : -height, 1e-5); // Nyquist
        for (std::uint32_t k : {1u, 7u, 100u, 511u}) {
            const double angle = -2.0 * std::numbers::pi * k * offset / n;
            EXPECT_NEAR(spectrum[k].real(), height * std::cos(angle), 1e-5) << k;
            EXPECT_NEAR(spectrum[k].imag(), height * std::sin(angle), 1e-5) << k;
        }
    }
}

TEST(FrameTransform, SingleBinSynthesisIdentity) {
    // A lone frame holding only bin k with value V reads back as (2/N)|V| cos(2πkm/N + arg V),
    // m counted from the frame's peak sample.
    FrameTransform transform;
    ASSERT_TRUE(transform.configure(48000.0, 2));
    const std::uint32_t length = transform.block_length();
    const std::uint32_t n = transform.fft_size();
    const std::uint32_t p = transform.peak_index();
    transform.advance_output(length); // consume the pre-filled sums: the frame is alone
    const std::complex<float> value{3.0f, -4.0f};
    for (std::uint32_t k : {1u, 37u, 300u}) {
        SCOPED_TRACE(k);
        transform.reset();
        transform.advance_output(length);
        transform.spectrum(0)[k] = value;
        transform.synthesise(0);
        std::vector<float> out(length);
        transform.read_output(0, out.data(), length);
        for (std::uint32_t i = 0; i < length; ++i) {
            if (transform.window()[i] < 1e-3f) continue;
            const double m = double(i) - double(p);
            const double expected = 2.0 / n * std::abs(value) *
                                    std::cos(2.0 * std::numbers::pi * k * m / n + std::arg(value));
            ASSERT_NEAR(out[i], expected, 2e-5) << i;
        }
    }
}

TEST(FrameTransform, ResetReadsBackExactZeros) {
    FrameTransform transform;
    ASSERT_TRUE(transform.configure(44100.0, 2));
    const std::uint32_t length = transform.block_length();
    std::vector<float> out(length);
    transform.read_output(1, out.data(), length);
    for (float v : out)
        ASSERT_EQ(v, 0.0f);

    std::mt19937 rng(1);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> noise(length);
    for (float& v : noise)
        v = dist(rng);
    for (std::uint32_t c = 0; c < 2; ++c)
        transform.write_input(c, noise.data(), length);
    transform.advance_input(length);
    for (std::uint32_t c = 0; c < 2; ++c)
        transform.analyse(c);
    for (std::uint32_t c = 0; c < 2; ++c)
        transform.synthesise(c);
    transform.read_output(0, out.data(), length);
    EXPECT_NE(out[length / 2], 0.0f);

    transform.reset();
    for (std::uint32_t c = 0; c < 2; ++c) {
        transform.read_output(c, out.data(), length);
        for (float v : out)
            ASSERT_EQ(v, 0.0f);
        for (auto z : transform.spectrum(c))
            ASSERT_EQ(z, std::complex<float>{});
    }
    // A frame of silence after reset still reads back zero.
    for (std::uint32_t c = 0; c < 2; ++c)
        transform.analyse(c);
    for (std::uint32_t c = 0; c < 2; ++c)
        transform.synthesise(c);
    transform.read_output(0, out.data(), length);
    for (float v : out)
        ASSERT_EQ(v, 0.0f);
}

// Hops of silence skipped after the window sums have gone through whole hops: the frame that
// follows reads back exactly as after hops computed in full. Two rates: four and five frames
// overlap.
TEST(FrameTransform, SkippedSilentHopsLeaveTheOutputAsComputedHopsWould) {
    for (double rate : {48000.0, 44100.0}) {
        SCOPED_TRACE(rate);
        FrameTransform computed, skipping;
        ASSERT_TRUE(computed.configure(rate, 2));
        ASSERT_TRUE(skipping.configure(rate, 2));
        const std::uint32_t hop = computed.hop();
        const std::uint32_t length = computed.block_length();
        std::vector<float> a(length), b(length);
        const auto take = [&](FrameTransform& t, std::vector<float>& out, std::uint32_t m) {
            float* both[2] = {out.data(), out.data() + m / 2};
            t.take_output(both, m / 2);
        };
        // One hop as the engine runs it, output not yet taken.
        const auto hop_of = [&](FrameTransform& t, const float* in) {
            for (std::uint32_t c = 0; c < 2; ++c)
                t.write_input(c, in, hop);
            t.advance_input(hop);
            for (std::uint32_t c = 0; c < 2; ++c)
                t.analyse(c);
            for (std::uint32_t c = 0; c < 2; ++c)
                t.synthesise(c);
        };
        // A partial take first, so that hops do not start at multiples of H; then a tone.
        std::vector<float> tone(length);
        for (std::uint32_t i = 0; i < length; ++i)
            tone[i] = std::sin(0.05f * static_cast<float>(i));
        for (FrameTransform* t : {&computed, &skipping}) {
            take(*t, a, 2 * (hop / 3));
            for (int i = 0; i < 6; ++i) {
                hop_of(*t, tone.data());
                take(*t, a, 2 * hop);
            }
        }
        // Silence: computed hops until the frames in the output ring are all silent (the input
        // frame is silent after `overlap` hops, the ring after as many more), then skipped ones.
        const std::vector<float> zeros(length, 0.0f);
        const std::uint32_t overlap = computed.overlap_hops();
        for (std::uint32_t i = 0; i < 4 * overlap; ++i) {
            for (FrameTransform* t : {&computed, &skipping}) {
                if (t == &skipping && i >= 2 * overlap) {
                    t->advance_input(hop);
                    t->skip_silent_hop();
                    continue;
                }
                hop_of(*t, zeros.data());
                take(*t, a, 2 * hop);
            }
        }
        // The tone again: every sample of the next frames bit for bit.
        for (int i = 0; i < 6; ++i) {
            hop_of(computed, tone.data() + i);
            hop_of(skipping, tone.data() + i);
            take(computed, a, 2 * hop);
            take(skipping, b, 2 * hop);
            for (std::uint32_t j = 0; j < 2 * hop; ++j)
                ASSERT_EQ(std::bit_cast<std::uint32_t>(a[j]), std::bit_cast<std::uint32_t>(b[j]))
                    << "hop " << i << ", sample " << j;
        }
        EXPECT_NE(a[hop / 2], 0.0f);
    }
}

TEST(FrameTransform, NonFiniteInputEntersAsSilence) {
    FrameTransform transform;
    ASSERT_TRUE(transform.configure(48000.0, 1));
    std::vector<float> bad(transform.block_length(), std::numeric_limits<float>::quiet_NaN());
    bad[3] = std::numeric_limits<float>::infinity();
    bad[4] = -std::numeric_limits<float>::infinity();
    bad[5] = 0.5f;
    transform.write_input(0, bad.data(), transform.block_length());
    transform.advance_input(transform.block_length());
    transform.analyse(0);
    for (auto z : transform.spectrum(0)) {
        ASSERT_TRUE(std::isfinite(z.real()) && std::isfinite(z.imag()));
    }
    EXPECT_NE(transform.spectrum(0)[1], std::complex<float>{});
}

} // namespace
} // namespace nivora::engine
