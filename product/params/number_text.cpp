/*
 * Prints doubles in fixed notation through to_chars and parses number texts in two passes:
 * check_decimal_syntax first checks the whole body by hand and records its digits and exponent,
 * then from_chars computes the value. When from_chars reports out of range, overflows uses the
 * recorded shape to choose infinity or zero. The sign and the inf/nan words are handled before
 * either pass, so neither pass sees them.
 */
#include "product/params/number_text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace nivora::product {
namespace {

// Enough for every finite double in fixed notation with two decimals (309 digits + sign + ".xx").
constexpr std::size_t fixed_buffer_size = 330;

bool append_special(std::string& out, double value) {
    if (std::isnan(value)) {
        out += "NaN";
        return true;
    }
    if (std::isinf(value)) {
        out += value < 0 ? "-inf" : "inf";
        return true;
    }
    return false;
}

void append_fixed(std::string& out, double value, int decimals) {
    // Specials are printed here so their spelling is fixed as NaN, inf and -inf, whatever to_chars
    // would write.
    if (append_special(out, value)) return;
    std::array<char, fixed_buffer_size> buffer;
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::fixed, decimals);
    // With the buffer sized for any finite value, result.ptr marks the end of the written text.
    out.append(buffer.data(), result.ptr);
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// lower_word must already be lowercase: only the text side is folded, and only ASCII A to Z.
bool equals_ignoring_case(std::string_view text, std::string_view lower_word) {
    if (text.size() != lower_word.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (ascii_lower(text[i]) != lower_word[i]) return false;
    }
    return true;
}

// The shape of a decimal number as the syntax check sees it.
struct DecimalShape {
    std::string_view integer_digits;
    std::string_view fraction_digits;
    long exponent = 0; // saturated far beyond the double range
};

std::optional<DecimalShape> check_decimal_syntax(std::string_view body) {
    DecimalShape shape;
    std::size_t i = 0;
    const std::size_t integer_start = i;
    while (i < body.size() && is_digit(body[i]))
        ++i;
    shape.integer_digits = body.substr(integer_start, i - integer_start);
    if (i < body.size() && body[i] == '.') {
        ++i;
        const std::size_t fraction_start = i;
        while (i < body.size() && is_digit(body[i]))
            ++i;
        shape.fraction_digits = body.substr(fraction_start, i - fraction_start);
    }
    // A lone '.' or an empty body is rejected, while '5.' and '.5' pass.
    if (shape.integer_digits.empty() && shape.fraction_digits.empty()) return std::nullopt;
    if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
        ++i;
        bool negative = false;
        if (i < body.size() && (body[i] == '+' || body[i] == '-')) negative = body[i++] == '-';
        // An exponent marker with no digits after it, as in '1e' or '1e-', is rejected here.
        if (i == body.size()) return std::nullopt;
        constexpr long saturation = 1'000'000;
        while (i < body.size() && is_digit(body[i])) {
            // Digits stop accumulating once the exponent reaches a million, so the long stays far
            // from overflow; the remaining digits are still consumed.
            if (shape.exponent < saturation) shape.exponent = shape.exponent * 10 + (body[i] - '0');
            ++i;
        }
        if (negative) shape.exponent = -shape.exponent;
    }
    if (i != body.size()) return std::nullopt;
    return shape;
}

// from_chars refuses values outside the double range; those round to infinity when the first
// significant digit sits above the units place, and to zero otherwise.
bool overflows(const DecimalShape& shape) {
    long lead = 0;
    bool found = false;
    for (std::size_t i = 0; i < shape.integer_digits.size() && !found; ++i) {
        if (shape.integer_digits[i] != '0') {
            // lead is the power of ten of the first nonzero digit: in '120' it is 2, and in '0.05'
            // the fraction branch gives -2.
            lead = static_cast<long>(shape.integer_digits.size() - 1 - i);
            found = true;
        }
    }
    for (std::size_t j = 0; j < shape.fraction_digits.size() && !found; ++j) {
        if (shape.fraction_digits[j] != '0') {
            lead = -static_cast<long>(j + 1);
            found = true;
        }
    }
    // Adding the exponent gives the value's decimal magnitude: '12e400' gives 401 and so infinity,
    // '0.05e-400' gives -402 and so zero; a body of only zeros gives zero.
    return found && lead + shape.exponent > 0;
}

} // namespace

void append_integral(std::string& out, double integral_value) {
    append_fixed(out, integral_value, 0);
}

void append_two_decimals(std::string& out, double value) {
    append_fixed(out, value, 2);
}

std::optional<double> parse_number(std::string_view text) {
    bool negative = false;
    std::string_view body = text;
    // The sign is stripped and applied at the end, since the syntax check expects a digit or point
    // first; '-0' thus yields -0.0.
    if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
        negative = body.front() == '-';
        body.remove_prefix(1);
    }
    constexpr double infinity = std::numeric_limits<double>::infinity();
    if (equals_ignoring_case(body, "inf") || equals_ignoring_case(body, "infinity")) {
        return negative ? -infinity : infinity;
    }
    // A sign before nan is accepted and dropped.
    if (equals_ignoring_case(body, "nan")) return std::numeric_limits<double>::quiet_NaN();

    const auto shape = check_decimal_syntax(body);
    if (!shape) return std::nullopt;
    double magnitude = 0.0;
    const auto result = std::from_chars(body.data(), body.data() + body.size(), magnitude);
    if (result.ec == std::errc::result_out_of_range) {
        magnitude = overflows(*shape) ? infinity : 0.0;
    } else if (result.ec != std::errc{} || result.ptr != body.data() + body.size()) {
        return std::nullopt;
    }
    return negative ? -magnitude : magnitude;
}

} // namespace nivora::product
