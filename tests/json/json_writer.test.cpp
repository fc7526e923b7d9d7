/*
 * The chained JsonWriter calls must produce compact text with no whitespace, keys in the order
 * they were written, and numbers in the pinned number_text format. to_json_text does the same for
 * a parsed nlohmann value. append_string_literal escapes quotes, backslashes and control bytes and
 * turns ill-formed UTF-8 into U+FFFD, so its output always passes first_invalid_utf8, which
 * reports the byte offset of the first ill-formed sequence.
 */
#include "framework/json/json_writer.h"

#include "framework/json/utf8.h"

#include <gtest/gtest.h>

using nivora::json::JsonWriter;

TEST(JsonWriter, BuildsCompactTextInWriteOrder) {
    JsonWriter writer;
    writer.begin_object()
        .key("parameters")
        .begin_object()
        .key("0")
        .number(0.5)
        .key("13294")
        .number(-6.0)
        .end_object()
        .key("properties")
        .begin_object()
        .end_object()
        .key("list")
        .begin_array()
        .integer(-1)
        .unsigned_integer(13294)
        .boolean(true)
        .null()
        .begin_array()
        .end_array()
        .string("x")
        .end_array()
        .end_object();
    // Doubles keep the ".0" of the pinned format (-6.0), while integer() and unsigned_integer()
    // write bare digits, and empty containers come out as {} and [].
    EXPECT_EQ(writer.text(), R"({"parameters":{"0":0.5,"13294":-6.0},"properties":{},)"
                             R"("list":[-1,13294,true,null,[],"x"]})");
}

TEST(JsonWriter, ParsedValuesUseThePinnedNumberFormat) {
    const auto value = nlohmann::json::parse(R"({"b":[1e-6,120.0,7,-3],"a":"\u00e9","c":null})");
    EXPECT_EQ(nivora::json::to_json_text(value), R"({"a":"é","b":[1e-6,120.0,7,-3],"c":null})");
}

TEST(JsonWriter, StringsAreEscapedAndRepaired) {
    struct Case {
        std::string text;
        const char* literal;
    };
    const Case cases[] = {
        {"plain", R"("plain")"},
        {"q\"b\\", R"("q\"b\\")"},
        {"\n\t\r\b\f", R"("\n\t\r\b\f")"},
        {std::string("\x01\x1f", 2), R"("\u0001\u001f")"},
        {"Presets/Ä", "\"Presets/Ä\""},
        {"a\xff"
         "b",
         "\"a\xEF\xBF\xBD"
         "b\""},                                                      // stray byte
        {"\xC3", "\"\xEF\xBF\xBD\""},                                 // truncated sequence
        {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""}, // surrogate
    };
    for (const auto& c : cases) {
        std::string out;
        nivora::json::append_string_literal(out, c.text);
        EXPECT_EQ(out, c.literal) << c.text;
        // Every output must be well-formed UTF-8, whatever the input was.
        EXPECT_FALSE(nivora::json::first_invalid_utf8(out).has_value()) << c.text;
    }
}

TEST(Utf8, FindsTheFirstIllFormedSequence) {
    struct Case {
        std::string text;
        std::optional<std::size_t> position;
    };
    // The position is the byte offset where the first ill-formed sequence starts, e.g. 2 for "ab"
    // followed by an overlong NUL. An empty or valid input gives nullopt.
    const Case cases[] = {
        {"", std::nullopt},
        {"abc", std::nullopt},
        {"\xF0\x9F\x8E\xB9", std::nullopt}, // U+1F3B9
        {"\xF4\x8F\xBF\xBF", std::nullopt}, // U+10FFFF
        {"ab\xC0\x80", 2},                  // overlong NUL
        {"a\xE0\x80\x80", 1},               // overlong
        {"\xF4\x90\x80\x80", 0},            // above U+10FFFF
        {"xy\xE2\x82", 2},                  // cut off
        {"\x80", 0},                        // lone continuation
    };
    for (const auto& c : cases)
        EXPECT_EQ(nivora::json::first_invalid_utf8(c.text), c.position);
}
