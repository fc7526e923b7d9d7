// Locale-independent number printing and strict number parsing for parameter texts.
// Built on std::to_chars / std::from_chars only: hosts may run with a comma-decimal locale.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace nivora::product {

// Appends an integral value in plain decimal without a decimal point ("50", "-0").
// NaN appends "NaN"; infinities append "inf" / "-inf".
void append_integral(std::string& out, double integral_value);

// Appends fixed-point text with exactly two decimals, correctly rounded from the binary value
// ("0.00", "-3.50"). NaN appends "NaN"; infinities append "inf" / "-inf".
void append_two_decimals(std::string& out, double value);

// Parses the whole text as a number: optional sign, digits with an optional decimal point
// (digits on at least one side), optional exponent; or "inf", "infinity", "nan" in any letter
// case. Anything around it (white space, units, separators) rejects the text. Magnitudes beyond
// the double range give ±infinity or ±0, as the decimal value rounds.
std::optional<double> parse_number(std::string_view text);

} // namespace nivora::product
