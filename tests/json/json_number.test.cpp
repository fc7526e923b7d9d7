/*
 * Pins the text that number_text gives a double. Values with magnitude from 0.00001 to 1.5e15 are
 * written plain, with ".0" on whole numbers; 0.000001 and 1e16 already use a bare exponent such as
 * 1e-6 or 1e16; and NaN and both infinities become null. The second test reads each output back
 * with from_chars and requires the very same double, with all of the text consumed.
 */
#include "framework/json/json_number.h"

#include <charconv>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>

using nivora::json::number_text;

TEST(JsonNumber, PinnedFormatTable) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {0.5, "0.5"},
        {120.0, "120.0"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {1.0, "1.0"},
        {-3.25, "-3.25"},
        {0.1, "0.1"},
        {0.1 + 0.2, "0.30000000000000004"},
        {123456.0, "123456.0"},
        {0.00001, "0.00001"},
        {0.000012345, "0.000012345"},
        {-0.00001, "-0.00001"},
        {0.000001, "1e-6"},
        {0.0000015, "1.5e-6"},
        {1e15, "1000000000000000.0"},
        {1.5e15, "1500000000000000.0"},
        {123456789.125, "123456789.125"},
        {9007199254740993.0, "9007199254740992.0"}, // not representable: the nearest double
        {1e16, "1e16"},
        {1.5e21, "1.5e21"},
        {-2.5e-7, "-2.5e-7"},
        {1e100, "1e100"},
        {1e-100, "1e-100"},
        {5e-324, "5e-324"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e308"},
        {std::numeric_limits<double>::quiet_NaN(), "null"},
        {std::numeric_limits<double>::infinity(), "null"},
        {-std::numeric_limits<double>::infinity(), "null"},
    };
    // Streaming the expected text names the failing case in the report.
    for (const auto& c : cases)
        EXPECT_EQ(number_text(c.value), c.text) << c.text;
}

TEST(JsonNumber, ReadsBackToTheSameDouble) {
    // These include repeating fractions, a subnormal (1e-310), a value of 1e15 with a half added,
    // and a value with many nines, whose shortest exact text is longest.
    const double values[] = {0.1,     1.0 / 3.0,   2.0 / 3.0 * 1e-5,   6.02214076e23,    1e-310,
                             13294.0, -1e15 - 0.5, 0.7071067811865476, 99999.99999999999};
    for (const double value : values) {
        const std::string text = number_text(value);
        double back = 0.0;
        // from_chars with its default general format accepts both the plain and the exponent
        // forms.
        const auto result = std::from_chars(text.data(), text.data() + text.size(), back);
        ASSERT_EQ(result.ec, std::errc{}) << text;
        // The whole text must be consumed, so no trailing characters are left that a reader would
        // stop on.
        EXPECT_EQ(result.ptr, text.data() + text.size()) << text;
        EXPECT_EQ(back, value) << text;
    }
}
