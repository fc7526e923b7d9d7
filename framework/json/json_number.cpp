/*
 * Writes doubles and integers as JSON number text in one fixed form. append_number asks
 * std::to_chars for the shortest scientific digits. split_scientific breaks that text into a sign,
 * bare digits and a decimal exponent. The exponent then chooses between append_plain and
 * append_scientific. Integers go straight through std::to_chars without this path.
 */
#include "framework/json/json_number.h"

#include <array>
#include <charconv>
#include <cmath>
#include <string_view>
#include <system_error>

namespace nivora::json {
namespace {

// Decimal exponents inside this closed range use plain notation, so 1e-5 prints as 0.00001 while
// 1e16 (exponent 16) goes to scientific form as 1e16.
constexpr int plain_min_exponent = -5;
constexpr int plain_max_exponent = 15;

// digits is a view into the caller's digit_buffer, so a Decimal must not outlive that buffer.
struct Decimal {
    bool negative = false;
    std::string_view digits; // significant digits, no leading zero unless the value is zero
    int exponent = 0;        // value = d.ddd × 10^exponent
};

// std::to_chars in scientific form gives the shortest round-trip digits: "-d.ddde±XX".
Decimal split_scientific(std::string_view text, std::array<char, 32>& digit_buffer) {
    Decimal decimal;
    std::size_t pos = 0;
    // The input always comes from to_chars in scientific form, so it holds an 'e'. The sign is
    // kept as a flag rather than as a digit.
    if (text[pos] == '-') {
        decimal.negative = true;
        ++pos;
    }
    std::size_t count = 0;
    const std::size_t e_pos = text.find('e', pos);
    // Drops the point and keeps every digit before 'e'. For example, "-1.25e+02" gives negative,
    // digits "125" and exponent 2.
    for (std::size_t i = pos; i < e_pos; ++i) {
        if (text[i] != '.') digit_buffer[count++] = text[i];
    }
    decimal.digits = std::string_view(digit_buffer.data(), count);
    int exponent = 0;
    const char* first = text.data() + e_pos + 1;
    if (*first == '+') ++first; // from_chars accepts no plus sign
    // from_chars reads a leading minus itself, so "e-07" gives -7 and "e+21" gives 21.
    std::from_chars(first, text.data() + text.size(), exponent);
    decimal.exponent = exponent;
    return decimal;
}

// Negative exponent: "0." is followed by (-exponent - 1) zeros and then the digits. Digits "15"
// with exponent -3 give 0.0015.
void append_plain(std::string& out, const Decimal& d) {
    const int digit_count = static_cast<int>(d.digits.size());
    if (d.exponent < 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-d.exponent - 1), '0');
        out += d.digits;
        return;
    }
    const int integer_digits = d.exponent + 1;
    // Every digit sits left of the point, so the integer part is padded with zeros and ".0" marks
    // the value as a double. Digits "12" with exponent 2 give 120.0.
    if (digit_count <= integer_digits) {
        out += d.digits;
        out.append(static_cast<std::size_t>(integer_digits - digit_count), '0');
        out += ".0";
        return;
    }
    // Otherwise the digits are split at exponent + 1. Digits "12345" with exponent 2 give 123.45.
    out += d.digits.substr(0, static_cast<std::size_t>(integer_digits));
    out += '.';
    out += d.digits.substr(static_cast<std::size_t>(integer_digits));
}

// Digits "15" with exponent 21 give 1.5e21. A single digit gets no point (1e16). A negative
// exponent keeps its minus from append_integer (1e-6), and no plus sign or padding zeros appear.
void append_scientific(std::string& out, const Decimal& d) {
    out += d.digits[0];
    if (d.digits.size() > 1) {
        out += '.';
        out += d.digits.substr(1);
    }
    out += 'e';
    append_integer(out, d.exponent);
}

} // namespace

void append_number(std::string& out, double value) {
    // NaN and both infinities have no JSON form and become null.
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    // 64 bytes comfortably holds any double in scientific form, so the to_chars result is not
    // checked for overflow.
    std::array<char, 64> text{};
    const auto result =
        std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::scientific);
    std::array<char, 32> digit_buffer{};
    const Decimal d = split_scientific(
        std::string_view(text.data(), static_cast<std::size_t>(result.ptr - text.data())),
        digit_buffer);
    // The sign is written before the zero test, so negative zero comes out as "-0.0".
    if (d.negative) out += '-';
    if (value == 0.0) {
        out += "0.0";
        return;
    }
    if (d.exponent >= plain_min_exponent && d.exponent <= plain_max_exponent) {
        append_plain(out, d);
    } else {
        append_scientific(out, d);
    }
}

std::string number_text(double value) {
    std::string out;
    append_number(out, value);
    return out;
}

// 24 bytes holds the longest 64-bit integer with its sign (20 characters).
void append_integer(std::string& out, std::int64_t value) {
    std::array<char, 24> text{};
    const auto result = std::to_chars(text.data(), text.data() + text.size(), value);
    out.append(text.data(), result.ptr);
}

void append_unsigned(std::string& out, std::uint64_t value) {
    std::array<char, 24> text{};
    const auto result = std::to_chars(text.data(), text.data() + text.size(), value);
    out.append(text.data(), result.ptr);
}

std::string unsigned_text(std::uint64_t value) {
    std::string out;
    append_unsigned(out, value);
    return out;
}

} // namespace nivora::json
