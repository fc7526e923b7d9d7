/*
 * Checks BandBank, the per-band table built from a sample rate and FrameTransform's sizes. It
 * covers the mapping between frequency and scale value, the band count per rate, the exact 48 kHz
 * list, and that every accepted rate gives bands that rise strictly and end at Nyquist.
 */
#include "engine/band_bank.h"

#include "engine/frame_transform.h"

#include <cmath>
#include <gtest/gtest.h>

namespace nivora::engine {
namespace {

// Block length, FFT size and hop come from FrameTransform::sizes_for_rate, so the bank is built
// with the same sizes the engine uses; every rate passed in by these tests is one that
// sizes_for_rate accepts.
BandBank build_bank(double sample_rate) {
    const auto sizes = FrameTransform::sizes_for_rate(sample_rate);
    EXPECT_TRUE(sizes.has_value());
    BandBank bank;
    bank.build(sample_rate, sizes->block_length, sizes->fft_size, sizes->hop);
    return bank;
}

TEST(BandBank, ScaleMapsItsThreePoints) {
    EXPECT_NEAR(BandBank::frequency_of_scale(1.0f), 60.0f, 0.01f);
    EXPECT_NEAR(BandBank::frequency_of_scale(10.0f), 1170.0f, 0.1f);
    EXPECT_NEAR(BandBank::frequency_of_scale(24.0f), 13500.0f, 2.0f);
    EXPECT_FLOAT_EQ(BandBank::scale_of_frequency(0.0f), BandBank::kScaleAtZeroHz);
    EXPECT_NEAR(BandBank::scale_of_frequency(1170.0f), 10.0f, 1e-4f);
}

TEST(BandBank, BandCountsPerRate) {
    const struct {
        double sample_rate;
        std::uint32_t count;
    } cases[] = {{22050, 610}, {44100, 830}, {48000, 869}, {96000, 1349}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sample_rate);
        const BandBank bank = build_bank(c.sample_rate);
        EXPECT_EQ(bank.size(), c.count);
        // The last band sits exactly at Nyquist, compared bit for bit: for example 24000 Hz at 48
        // kHz.
        EXPECT_EQ(bank.hz.back(), static_cast<float>(c.sample_rate) * 0.5f);
    }
}

TEST(BandBank, ListAt48kHz) {
    const BandBank bank = build_bank(48000.0);
    ASSERT_EQ(bank.size(), 869u);
    EXPECT_EQ(bank.hz[0], 0.0f);
    EXPECT_NEAR(bank.width[0], 3.1f, 0.05f);
    EXPECT_NEAR(bank.d[0], 0.9f, 0.01f);
    // Band 517 is the first at 6455.2 Hz and everything below it is narrower than 50 Hz; from 517
    // up to the band before Nyquist every width is exactly 50 Hz, with d near 0.21.
    EXPECT_LT(bank.hz[516], 6455.2f);
    EXPECT_NEAR(bank.hz[517], 6455.2f, 0.1f);
    EXPECT_LT(bank.width[516], 50.0f);
    for (std::uint32_t k = 517; k + 1 < bank.size(); ++k) {
        ASSERT_EQ(bank.width[k], 50.0f) << k;
        ASSERT_NEAR(bank.d[k], 0.21f, 0.01f) << k;
    }
    EXPECT_EQ(bank.hz.back(), 24000.0f);
    // At 48 kHz the FFT has 1024 points, so Nyquist falls on bin 512.
    EXPECT_EQ(bank.bin.back(), 512.0f);
    for (std::uint32_t k = 0; k < bank.size(); ++k) {
        ASSERT_GE(bank.hz[k], 0.0f);
        ASSERT_LE(bank.hz[k], 24000.0f);
        if (k > 0) {
            ASSERT_GT(bank.hz[k], bank.hz[k - 1]);
        }
        // e is stored as exactly 1 - d, with no rounding drift.
        ASSERT_EQ(bank.e[k], 1.0f - bank.d[k]);
        // Damping's weight by band index here, bit for bit: other rates follow this bank.
        ASSERT_EQ(bank.tilt[k], (static_cast<float>(k) + 0.5f) / 869.0f) << k;
        // One hop's phase advance at the centre: 2π hz / 200.
        const double angle = 2.0 * 3.141592653589793 * bank.hz[k] / 200.0;
        ASSERT_NEAR(bank.cos_theta[k], std::cos(angle), 2e-4);
        ASSERT_NEAR(bank.sin_theta[k], std::sin(angle), 2e-4);
        // Sampling positions stay below the last spectrum entry.
        ASSERT_LE(bank.sample_index[k] + 1, 511u);
        ASSERT_GE(bank.sample_frac[k], 0.0f);
        ASSERT_LT(bank.sample_frac[k], 1.0f);
    }
}

TEST(BandBank, EveryUsableRateGivesAnAscendingBank) {
    for (double sample_rate : {200.0, 1000.0, 1234.5678, 12345.678, 192000.0, 768000.0}) {
        SCOPED_TRACE(sample_rate);
        const BandBank bank = build_bank(sample_rate);
        // Even at 200 Hz the bank holds at least three bands.
        ASSERT_GT(bank.size(), 2u);
        EXPECT_EQ(bank.hz.back(), static_cast<float>(sample_rate) * 0.5f);
        for (std::uint32_t k = 1; k < bank.size(); ++k)
            ASSERT_GT(bank.hz[k], bank.hz[k - 1]);
        for (std::uint32_t k = 0; k < bank.size(); ++k) {
            ASSERT_TRUE(bank.d[k] >= 0.0f && bank.d[k] < 1.0f); // the wide Nyquist band may reach 0
        }
    }
}

} // namespace
} // namespace nivora::engine
