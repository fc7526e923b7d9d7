/*
 * Checks that Mt19937 gives the same 32-bit stream as std::mt19937. It also checks that its block
 * fill of unit floats, at four lanes and at eight where built, uses the very next numbers of that
 * stream from wherever plain calls stopped.
 */
#include "engine/mt19937.h"

#include "engine/float8.h"

#include <gtest/gtest.h>
#include <random>

namespace nivora::engine {
namespace {

TEST(Mt19937, MatchesTheStandardGenerator) {
    // The standard's check value: the 10000th number from the default seed 5489.
    Mt19937 reference_seed(5489u);
    std::uint32_t x = 0;
    for (int i = 0; i < 10000; ++i)
        x = reference_seed();
    EXPECT_EQ(x, 4123659995u);
    for (std::uint32_t seed : {0u, 1u, 42u, 0xffffffffu}) {
        Mt19937 ours(seed);
        std::mt19937 standard(seed);
        for (int i = 0; i < 2000; ++i)
            ASSERT_EQ(ours(), standard()) << seed << " " << i;
    }
}

template <int Lanes>
void expect_block_fill_continues_the_sequence() {
    // Starting offsets of 0, 1, 300, 623 and 624 plain draws put the fill at and around the ends
    // of the standard generator's 624-word state.
    for (const int single : {0, 1, 300, 623, 624}) {
        Mt19937 block(7u);
        std::mt19937 standard(7u);
        for (int i = 0; i < single; ++i)
            ASSERT_EQ(block(), standard());
        float out[Mt19937::kSize];
        for (int fill = 0; fill < 3; ++fill) {
            block.fill_unit_floats<Lanes>(out);
            // Each float must equal the top 24 bits of one standard draw scaled by 2^-24, so it
            // lies in [0, 1).
            for (float u : out)
                ASSERT_EQ(u, static_cast<float>(standard() >> 8) / 16777216.0f)
                    << Lanes << " lanes, " << single;
        }
        // After three fills, a plain call must still return the standard's next number, so the
        // fills skip and reuse no draws.
        ASSERT_EQ(block(), standard()) << Lanes << " lanes, " << single;
    }
}

TEST(Mt19937, BlockFillContinuesTheSequenceWherePlainCallsLeftIt) {
    // Four lanes everywhere; eight in builds whose sparkle loop runs wide (lowered to pairs here).
    expect_block_fill_continues_the_sequence<4>();
#if NIVORA_HAVE_FLOAT8
    expect_block_fill_continues_the_sequence<8>();
#endif
}

} // namespace
} // namespace nivora::engine
