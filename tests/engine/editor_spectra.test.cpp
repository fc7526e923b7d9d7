/*
 * Tests the static helpers of EditorSpectra and its state after configure. It checks that power
 * converts to decibels within fixed limits, that nearest_band looks up ascending bin positions,
 * and that take() checks the size of the span it fills.
 */
#include "engine/editor_spectra.h"

#include <gtest/gtest.h>
#include <limits>

namespace nivora::engine {
namespace {

TEST(EditorSpectra, DecibelConversionIsFlooredAndClamped) {
    const struct {
        float power, db;
    } cases[] = {
        {0.0f, -60.0f},
        {1.0f, 0.0f},
        {0.001f, -30.0f},
        {100.0f, 20.0f},
        {1000.0f, 24.0f},
        {1e-7f, -60.0f},
        {-5.0f, -60.0f},
        {std::numeric_limits<float>::infinity(), 24.0f},
        {std::numeric_limits<float>::quiet_NaN(), -60.0f},
    };
    // Powers map as 10 log10, so 0.001 gives -30 dB and 100 gives 20 dB. Results are held to [-60,
    // 24], and zero, negative and NaN powers all read as the -60 floor.
    for (const auto& c : cases)
        EXPECT_NEAR(EditorSpectra::to_db(c.power), c.db, 1e-4f) << c.power;
}

TEST(EditorSpectra, NearestBandPrefersTheUpperOnATie) {
    const std::vector<float> bins = {0.0f, 1.0f, 2.0f, 4.0f, 8.0f};
    const struct {
        float position;
        std::uint32_t band;
    } cases[] = {
        {0.0f, 0}, {0.4f, 0}, {0.5f, 1}, {0.6f, 1}, {3.0f, 3},
        {2.9f, 2}, {6.0f, 4}, {5.9f, 3}, {8.0f, 4}, {100.0f, 4},
    };
    // A position exactly halfway between two bins goes to the upper one: 0.5 picks 1 and 6.0 picks
    // 4, while 5.9 stays at 3. Positions past the last bin give the last band.
    for (const auto& c : cases) {
        EXPECT_EQ(EditorSpectra::nearest_band(bins, c.position), c.band) << c.position;
    }
}

TEST(EditorSpectra, TakeNeedsRoomAndReadsMinus60AfterReset) {
    EditorSpectra spectra;
    spectra.configure(5);
    std::vector<float> out(5, 1.0f);
    for (auto curve : {EditorSpectra::Curve::Target, EditorSpectra::Curve::SparkleLeft,
                       EditorSpectra::Curve::SparkleRight, EditorSpectra::Curve::Shimmer}) {
        // A span one shorter than the five configured bands is refused; a full span then reads -60
        // in every entry.
        EXPECT_FALSE(spectra.take(curve, std::span<float>(out).first(4)));
        ASSERT_TRUE(spectra.take(curve, out));
        for (float v : out)
            EXPECT_EQ(v, -60.0f);
    }
}

} // namespace
} // namespace nivora::engine
