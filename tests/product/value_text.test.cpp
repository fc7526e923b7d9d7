/*
 * Tests the text shown for and read from parameter values, by id. Percent, decibel and hertz
 * parameters are bare numbers; cut frequency and length map a 0-to-1 position onto a curve with
 * units; unknown ids give nothing. The last tests repeat the checks under a comma-decimal C++
 * global locale and a German C locale.
 */
#include "product/params/value_text.h"

#include <clocale>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <locale>
#include <string>

using namespace nivora::product;

namespace {

constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();
constexpr double inf_value = std::numeric_limits<double>::infinity();

} // namespace

TEST(FormatValue, TextsByClass) {
    struct Case {
        std::uint32_t id;
        double value;
        const char* text;
    };
    // Percent is the value times 100, rounded half away from zero: 0.125 gives 12.5 and so 13, and
    // -0.004 gives -0.4, which keeps its sign as -0%.
    const Case cases[] = {
        // percent: rounded half away from zero, no clamping
        {0, 0.5, "50%"},
        {4, -1.0, "-100%"},
        {0, 1.5, "150%"},
        {4, -0.004, "-0%"},
        {0, 0.125, "13%"},
        {4, -0.125, "-13%"},
        {2, 0.800000011920929, "80%"},
        {0, nan_value, "NaN%"},
        // decibels and hertz: two decimals correctly rounded from the binary value
        {13294, -3.456, "-3.46 dB"},
        {13294, -3.5, "-3.50 dB"},
        {13294, 0.0, "0.00 dB"},
        {13294, 2.675, "2.67 dB"}, // 2.675 is stored as 2.67499999...
        {13294, 1e20, "100000000000000000000.00 dB"},
        {13294, nan_value, "NaN dB"},
        {13294, -inf_value, "-inf dB"},
        {3, 5.0, "5.00 Hz"},
        {3, 100.0, "100.00 Hz"},
        // cut frequency: position clamped, frequency rounded
        {8, 0.5, "632 Hz"},
        {8, 2.0, "20000 Hz"},
        {8, -1.0, "20 Hz"},
        {9, 0.0, "20 Hz"},
        {9, 1.0, "20000 Hz"},
        {8, nan_value, "NaN Hz"},
        // length: the unit is chosen before rounding
        {1, 0.5, "1.00 s"},
        {1, 0.0, "5 ms"},
        {1, -3.0, "5 ms"},
        {1, 0.499, "998 ms"},
        {1, 0.4999, "1000 ms"},
        {1, 0.75, "7.07 s"},
        {1, 0.9999, "49.96 s"},
        {1, 1.0, "Infinite"},
        {1, 7.0, "Infinite"},
        {1, nan_value, "Infinite"},
    };
    // Cut frequency is 20 Hz times 1000 to the power of the clamped position, so 0.5 gives about
    // 632.46, shown as 632 Hz. Length below 0.5 runs linearly from 5 to 1000 ms, so 0.499 gives
    // 998.01 ms. From 0.5 up it is 50 to the power of 2p - 1 seconds, so 0.75 gives 7.07 s. 0.4999
    // gives 999.8 ms and keeps its ms unit even though it rounds to 1000.
    for (const auto& c : cases) {
        EXPECT_EQ(format_value(c.id, c.value), std::optional<std::string>(c.text))
            << "id " << c.id << " value " << c.value;
    }
}

TEST(FormatValue, UnknownIdGivesNothing) {
    EXPECT_FALSE(format_value(10, 0.5).has_value());
    EXPECT_FALSE(format_value(4294967295u, 0.5).has_value());
}

TEST(ParseValue, TextsByClass) {
    struct Case {
        std::uint32_t id;
        const char* text;
        std::optional<double> value; // nothing: rejected
    };
    const double one_khz = std::log(50.0) / std::log(1000.0);
    // Cut and length texts are trimmed and take units in any case, and numbers beyond the curve
    // clamp to its ends. For length, a bare number is milliseconds, so "500" is (500 - 5) / 995 of
    // the lower half. For the cut, 1 kHz gives log 50 over log 1000.
    const Case cases[] = {
        // percent: the whole text is a number
        {0, "50", 0.5},
        {0, "-12.5", -0.125},
        {0, "150", 1.5}, // not clamped
        {0, "50%", std::nullopt},
        {0, " 50", std::nullopt},
        {0, "", std::nullopt},
        // decibels and hertz
        {13294, "-6", -6.0},
        {13294, "-6 dB", std::nullopt},
        {3, "1e1", 10.0},
        {3, "5.00 Hz", std::nullopt},
        {3, "2,5", std::nullopt},
        // cut frequency
        {8, " 1 KHZ ", one_khz},
        {8, "1kHz", one_khz},
        {8, "1000", one_khz},
        {8, "1\xC2\xA0kHz\xE2\x80\x83", one_khz}, // no-break space, em space
        {8, "20 Hz", 0.0},
        {8, "5", 0.0},
        {9, "20000", 1.0},
        {9, "30000", 1.0},
        {9, "inf hz", 1.0},
        {8, "hz", std::nullopt},
        {8, "khz", std::nullopt},
        {8, "1 k", std::nullopt},
        {8, "1 mhz", std::nullopt},
        // length
        {1, "60s", 1.0},
        {1, "50 s", 1.0},
        {1, "3", 0.0},
        {1, "INF", 1.0},
        {1, " Infinite ", 1.0},
        {1, "2 s", 0.5 + 0.5 * std::log(2.0) / std::log(50.0)},
        {1, "500", 495.0 / 995.0 * 0.5},
        {1, "1000 MS", 0.5},
        {1, "nan", 1.0},
        {1, "ms", std::nullopt},
        {1, "s", std::nullopt},
        {1, "5 min", std::nullopt},
        // unknown id
        {10, "0.3", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto parsed = parse_value(c.id, c.text);
        ASSERT_EQ(parsed.has_value(), c.value.has_value())
            << "id " << c.id << " '" << c.text << "'";
        if (parsed) {
            EXPECT_NEAR(*parsed, *c.value, 1e-12) << "id " << c.id << " '" << c.text << "'";
        }
    }
    EXPECT_NEAR(*parse_value(8, "1 kHz"), 0.566, 0.001);
    EXPECT_NEAR(*parse_value(1, "2 s"), 0.5886, 0.0001);
    EXPECT_NEAR(*parse_value(1, "500"), 0.2487, 0.0001);
}

TEST(ParseValue, FormattedTextsReadBackCloseToTheValue) {
    for (const double position : {0.0, 0.1, 0.25, 0.5, 0.6, 0.9}) {
        // Shown texts are rounded, so reading them back lands within 2e-3 of the position, not
        // exactly on it.
        EXPECT_NEAR(*parse_value(8, *format_value(8, position)), position, 2e-3) << position;
        EXPECT_NEAR(*parse_value(1, *format_value(1, position)), position, 2e-3) << position;
    }
    EXPECT_EQ(parse_value(13294, "-3.46"), -3.46);
}

// A comma-decimal locale, as some hosts run with, must change no text in either direction.
class CommaDecimal : public std::numpunct<char> {
  protected:
    // Decimal comma, with dots grouping digits in threes, so any formatting or parsing that used
    // this locale would change the texts checked below.
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

void expect_locale_independent_texts() {
    EXPECT_EQ(format_value(13294, -3.456), "-3.46 dB");
    EXPECT_EQ(format_value(1, 0.75), "7.07 s");
    EXPECT_EQ(format_value(13294, 1234.5), "1234.50 dB");
    EXPECT_EQ(parse_value(3, "2.5"), 2.5);
    EXPECT_EQ(parse_value(3, "2,5"), std::nullopt);
    EXPECT_NEAR(*parse_value(1, "2.5 s"), 0.5 + 0.5 * std::log(2.5) / std::log(50.0), 1e-12);
}

TEST(ValueText, GlobalCppLocaleWithDecimalCommaChangesNothing) {
    // The previous global locale is restored afterwards; the checks use EXPECT, so a failure does
    // not skip the restore.
    const std::locale previous =
        std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
    expect_locale_independent_texts();
    std::locale::global(previous);
}

TEST(ValueText, GermanCLocaleChangesNothing) {
    // Copied into a string because later setlocale calls may overwrite the text the returned
    // pointer refers to.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    // Both common spellings of the German UTF-8 locale are tried; if neither exists, the locale
    // stays as it was and the test is skipped.
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr &&
        std::setlocale(LC_ALL, "de_DE.utf8") == nullptr) {
        GTEST_SKIP() << "de_DE locale not installed";
    }
    EXPECT_EQ(*std::localeconv()->decimal_point, ',');
    expect_locale_independent_texts();
    std::setlocale(LC_ALL, previous.c_str());
}
