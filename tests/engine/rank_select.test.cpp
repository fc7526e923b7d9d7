/*
 * Checks that select_descending returns, at each sampled rank, the same key that a full descending
 * sort of the power_rank_key keys puts there. It also checks that those keys keep the order of the
 * float powers, with zero, negatives and NaN all mapping to key 0.
 */
#include "engine/rank_select.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <vector>

namespace nivora::engine {
namespace {

TEST(RankSelect, AgreesWithASortOnEveryRank) {
    std::mt19937 rng(1);
    const struct {
        std::uint32_t count;
        std::uint32_t distinct; // 0: continuous values
    } cases[] = {{1, 0}, {2, 0}, {7, 3}, {300, 0}, {869, 0}, {869, 5}, {1000, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " " << c.distinct);
        std::vector<float> powers(c.count);
        for (float& p : powers) {
            // With distinct set, values repeat among that many integers, so ties are exercised;
            // otherwise exp of a uniform value in [-30, 30] spreads the powers over about 26
            // decades.
            p = c.distinct ? static_cast<float>(rng() % c.distinct)
                           : std::exp(std::uniform_real_distribution<float>(-30.0f, 30.0f)(rng));
        }
        std::vector<std::uint32_t> sorted(c.count);
        std::transform(powers.begin(), powers.end(), sorted.begin(), power_rank_key);
        std::sort(sorted.begin(), sorted.end(), std::greater<>{});
        // The step is 1 + count / 50, so 869 samples every 18th rank (0, 18, ..., 864), while
        // counts below 50 test every rank.
        for (std::uint32_t rank = 0; rank < c.count; rank += 1 + c.count / 50) {
            // Fresh keys for each call keep any rearranging done by select_descending from
            // carrying over into the next rank.
            std::vector<std::uint32_t> keys(c.count);
            std::transform(powers.begin(), powers.end(), keys.begin(), power_rank_key);
            ASSERT_EQ(select_descending(keys.data(), c.count, rank), sorted[rank]) << rank;
        }
    }
}

TEST(RankSelect, PowerKeysOrderLikeThePowers) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(power_rank_key(0.0f), 0u);
    EXPECT_EQ(power_rank_key(-0.0f), 0u);
    EXPECT_EQ(power_rank_key(-1.0f), 0u);
    EXPECT_EQ(power_rank_key(nan), 0u); // NaN ranks lowest
    EXPECT_LT(power_rank_key(1e-30f), power_rank_key(1e-29f));
    // 1.0000001f rounds to the next float above 1, so even adjacent powers must give distinct,
    // ordered keys.
    EXPECT_LT(power_rank_key(1.0f), power_rank_key(1.0000001f));
    EXPECT_LT(power_rank_key(3.0e38f), power_rank_key(std::numeric_limits<float>::infinity()));
}

} // namespace
} // namespace nivora::engine
