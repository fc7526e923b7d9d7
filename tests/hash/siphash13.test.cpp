/*
 * Checks siphash13 against fixed 64-bit results for inputs just under, on and just over 8-byte
 * word boundaries, plus a run of 0xff bytes. It also checks that the key argument changes the
 * result. Inputs come from two helpers that build byte vectors.
 */
#include "framework/hash/siphash13.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Bytes 0, 1, ..., count-1; count 7 gives 00 through 06.
std::vector<std::uint8_t> range_bytes(int count) {
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < count; ++i)
        bytes.push_back(static_cast<std::uint8_t>(i));
    return bytes;
}

// The string's chars as bytes, with no terminator.
std::vector<std::uint8_t> text_bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

} // namespace

// Expected values: Python 3.11's hash() of a bytes object with PYTHONHASHSEED=0, which is
// SipHash-1-3 with an all-zero key (printed signed; shown here as unsigned).
TEST(SipHash13, MatchesAnIndependentImplementationWithTheZeroKey) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> input;
        std::uint64_t expected;
    };
    // Lengths 7, 8, 9, 15, 16 and 63 cover a tail alone, a whole word, and whole words followed by
    // a tail.
    const Case cases[] = {
        {"one byte", text_bytes("a"), 4644417185603328019ULL},
        {"three bytes", text_bytes("abc"), 13851880170939887858ULL},
        {"one short of a word", range_bytes(7), 3389392686435873370ULL},
        {"one word", range_bytes(8), 16921169381604339434ULL},
        {"a word and a byte", range_bytes(9), 8471974163824919394ULL},
        {"two words less one", range_bytes(15), 17514137373579004394ULL},
        {"two words", range_bytes(16), 9904005486622393783ULL},
        {"many words and a tail", range_bytes(63), 4061470857350050649ULL},
        {"high bytes", std::vector<std::uint8_t>(24, 0xff), 1983440865187550779ULL},
    };
    for (const auto& c : cases)
        EXPECT_EQ(nivora::hash::siphash13(c.input), c.expected) << c.what;
}

TEST(SipHash13, TheKeyChangesTheHash) {
    const auto input = text_bytes("Nivora");
    EXPECT_EQ(nivora::hash::siphash13(input), 3655471433546063086ULL);
    // Swapping which key word is set must also change the hash, so the two key words are not
    // interchangeable.
    EXPECT_NE(nivora::hash::siphash13(input, {1, 0}), 3655471433546063086ULL);
    EXPECT_NE(nivora::hash::siphash13(input, {0, 1}), nivora::hash::siphash13(input, {1, 0}));
}
