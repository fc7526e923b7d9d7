// Seeded random call sequences through the host-misuse driver, in every build; the fuzz target
// explores further in the sanitizer build.
#include "tests/misuse/misuse_driver.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

constexpr std::uint32_t seeds = 500;
constexpr std::size_t sequence_bytes = 2000;

TEST(HostMisuse, SeededCallSequencesAnswerAsTheLifecycleModelPredicts) {
    for (std::uint32_t seed = 1; seed <= seeds; ++seed) {
        std::mt19937 random(seed);
        std::vector<std::uint8_t> bytes(sequence_bytes);
        for (auto& b : bytes) b = static_cast<std::uint8_t>(random() >> 24);
        const std::string failure = nivora::misuse::run_sequence(bytes.data(), bytes.size());
        ASSERT_TRUE(failure.empty()) << "seed " << seed << ": " << failure;
    }
}

} // namespace
