/*
 * Tests two text helpers: copy_to_buffer, which copies a string into a caller's char buffer, keeps
 * at most capacity minus one bytes plus a terminator and reports whether it wrote, and
 * decode_utf8_lossy, which returns its input as UTF-8 with invalid bytes replaced by the bytes
 * held in fffd.
 */
#include "product/params/clap_text.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

using namespace nivora::product;

TEST(CopyToBuffer, CutsToCapacityMinusOneAndTerminates) {
    struct Case {
        std::uint32_t capacity;
        bool written;
        const char* content;
    };
    // Capacity 0 writes nothing and leaves all eight 'x' bytes; capacity 4 keeps the three bytes
    // "100" and puts the terminator at index 3.
    const Case cases[] = {
        {0, false, "xxxxxxxx"}, {1, true, ""},      {4, true, "100"},
        {5, true, "100%"},      {64, true, "100%"},
    };
    for (const auto& c : cases) {
        char buffer[8];
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(copy_to_buffer("100%", buffer, c.capacity), c.written) << c.capacity;
        EXPECT_EQ(std::string(buffer, std::strlen(c.content)), c.content) << c.capacity;
        if (c.written) {
            EXPECT_EQ(buffer[std::strlen(c.content)], '\0') << c.capacity;
        }
    }
    EXPECT_FALSE(copy_to_buffer("50%", nullptr, 16));
}

TEST(DecodeUtf8Lossy, ReplacesEachMaximalInvalidSequence) {
    const std::string fffd = "\xEF\xBF\xBD";
    struct Case {
        const char* input;
        std::string output;
    };
    // A cut sequence is one maximal run and costs one replacement, but a lead byte whose next byte
    // is already out of its allowed range stands alone, so the surrogate, overlong and too-large
    // cases give one replacement per byte.
    const Case cases[] = {
        {"1 kHz", "1 kHz"},
        {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB5", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB5"},
        {"\xFF"
         "5",
         fffd + "5"},
        {"5\xE2\x82", "5" + fffd}, // cut three-byte sequence: one replacement
        {"\xE2\x82"
         "A",
         fffd + "A"}, // the breaking byte starts again
        {"\xF0\x9F\x8E", fffd},
        {"\xED\xA0\x80", fffd + fffd + fffd},            // surrogate
        {"\xC0\xAF", fffd + fffd},                       // overlong
        {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd}, // beyond U+10FFFF
        {"\x80\x80", fffd + fffd},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decode_utf8_lossy(c.input), c.output) << c.input;
    EXPECT_EQ(decode_utf8_lossy(nullptr), "");
}
