/*
 * Tests the locale-free number helpers. parse_number accepts a whole string made of an optional
 * sign, digits with an optional point and an optional exponent, or an infinity or NaN word, and it
 * turns magnitudes out of range into infinity or a signed zero. append_integral and
 * append_two_decimals write a double in full positional digits. trim_white_space strips ASCII and
 * Unicode spaces from both ends.
 */
#include "product/params/number_text.h"

#include "product/params/white_space.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace nivora::product;

TEST(ParseNumber, AcceptsOnlyTheStrictSyntax) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* text;
        double value;
    };
    // Overflow gives infinity and underflow gives a zero with the input's sign, so the sign check
    // below tells the result of "-1e-400" apart from plain zero.
    const Case accepted[] = {
        {"1", 1.0},           {"+1", 1.0},        {"-1", -1.0},
        {"1.", 1.0},          {".5", 0.5},        {"-.5", -0.5},
        {"1e5", 1e5},         {"1E-5", 1e-5},     {"1.5e+3", 1500.0},
        {"007", 7.0},         {"inf", inf},       {"-Infinity", -inf},
        {"+INF", inf},        {"1e400", inf},     {"-1e400", -inf},
        {"0.001e311", 1e308}, {"1e-400", 0.0},    {"-1e-400", -0.0},
        {"123e-500", 0.0},    {"1e-310", 1e-310}, {"1e99999999999999999999", inf},
    };
    for (const auto& c : accepted) {
        const auto parsed = parse_number(c.text);
        ASSERT_TRUE(parsed.has_value()) << c.text;
        EXPECT_EQ(*parsed, c.value) << c.text;
        EXPECT_EQ(std::signbit(*parsed), std::signbit(c.value)) << c.text;
    }
    // NaN compares unequal to itself, so these cases are checked with isnan instead of through the
    // table.
    EXPECT_TRUE(std::isnan(*parse_number("NaN")));
    EXPECT_TRUE(std::isnan(*parse_number("-nan")));

    const char* rejected[] = {"",    "+",     "-",     ".",    "e5",     "1e",       "1e+",
                              "1,5", "1 ",    " 1",    "0x10", "nan(1)", "infinit",  "1_000",
                              "++1", "1.2.3", "1e5.0", "--1",  "1 000",  "infinityy"};
    for (const char* text : rejected)
        EXPECT_FALSE(parse_number(text).has_value()) << text;
}

TEST(AppendNumber, IntegralAndTwoDecimals) {
    struct Case {
        double value;
        const char* integral;
        const char* two_decimals;
    };
    // 0.125 and 0.375 are exact ties in binary and round to the even digit, giving 0.12 and 0.38;
    // 1e21 is written in full, not with an exponent.
    const Case cases[] = {
        {50.0, "50", "50.00"},
        {-0.0, "-0", "-0.00"},
        {0.0, "0", "0.00"},
        {0.125, "0", "0.12"}, // ties on the exact binary value round to even
        {0.375, "0", "0.38"},
        {1e21, "1000000000000000000000", "1000000000000000000000.00"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN", "NaN"},
        {-std::numeric_limits<double>::infinity(), "-inf", "-inf"},
    };
    for (const auto& c : cases) {
        std::string integral;
        std::string decimals;
        append_integral(integral, c.value);
        append_two_decimals(decimals, c.value);
        EXPECT_EQ(integral, c.integral) << c.value;
        EXPECT_EQ(decimals, c.two_decimals) << c.value;
    }
    std::string largest;
    append_two_decimals(largest, -std::numeric_limits<double>::max());
    // The largest double has 309 integral digits, so its text is a minus sign, those digits and
    // ".00": 313 characters.
    EXPECT_EQ(largest.size(), 1 + 309 + 3);
}

TEST(TrimWhiteSpace, AsciiAndUnicodeSpaces) {
    struct Case {
        const char* text;
        const char* trimmed;
    };
    const Case cases[] = {
        {" \t1 \n\r\v\f", "1"},
        {"\xC2\xA0"
         "1"
         "\xC2\xA0",
         "1"},                                  // no-break space
        {"\xE3\x80\x80x y\xE2\x80\xAF", "x y"}, // ideographic space, narrow no-break space
        {"\xC3\xA9", "\xC3\xA9"},               // é is not white space
        {"a\xE2\x80\x8B", "a\xE2\x80\x8B"},     // zero width space is not white space
        {"\x80 ", "\x80"},                      // a stray continuation byte stays
        {"   ", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(trim_white_space(c.text), c.trimmed) << c.text;
}
