/*
 * Turns parameter values into the host's display text and back, picking the conversion from the
 * value class in the parameter's table entry. Cut frequency and Length are positions in [0, 1]:
 * formatting maps them onto hertz or milliseconds and rounds, while parsing trims, lowercases,
 * strips a unit suffix and hands the scaled number to cut_position or length_position.
 */
#include "product/params/value_text.h"

#include "product/params/number_text.h"
#include "product/params/param_table.h"
#include "product/params/param_units.h"
#include "product/params/white_space.h"

#include <cmath>

namespace nivora::product {
namespace {

// Bounds of the position maps: position 0 is 20 Hz or 5 ms, and 1000 ms is where Length's lower,
// linear half ends.
constexpr double min_cut_hz = 20.0;
constexpr double min_length_ms = 5.0;
constexpr double linear_length_end_ms = 1000.0;

// Clamps into [0, 1] and keeps a NaN, so that NaN texts stay visible.
double clamp_position(double position) {
    if (position < 0.0) return 0.0;
    if (position > 1.0) return 1.0;
    return position;
}

std::string format_percent(double value) {
    std::string text;
    append_integral(text, std::round(value * 100.0));
    text += '%';
    return text;
}

std::string format_with_unit(double value, std::string_view unit) {
    std::string text;
    append_two_decimals(text, value);
    text += ' ';
    text += unit;
    return text;
}

std::string format_cut_frequency(double position) {
    // 20 × 1000^p spans 20 Hz to 20 kHz; p = 0.5 gives 632.46, shown as 632 Hz.
    const double hz = std::round(min_cut_hz * std::pow(1000.0, clamp_position(position)));
    std::string text;
    append_integral(text, hz);
    text += " Hz";
    return text;
}

std::string format_length(double position) {
    const double p = clamp_position(position);
    // Checked before the maps, since position 1 would otherwise read 50 s.
    if (p == 1.0) return "Infinite";
    // Linear from 5 ms to 1000 ms on the lower half, exponential up to 50 s on the upper half.
    const double ms = p <= 0.5 ? p * 2.0 * 995.0 + min_length_ms
                               : linear_length_end_ms * std::pow(50.0, (p - 0.5) * 2.0);
    // A NaN position fails every test above and arrives here as NaN.
    if (!std::isfinite(ms)) return "Infinite";
    // The unit is chosen before rounding: 999.8 ms shows as "1000 ms".
    if (ms < linear_length_end_ms) {
        std::string text;
        append_integral(text, std::round(ms));
        text += " ms";
        return text;
    }
    // From 1000 ms on, seconds with two decimals: p = 0.75 gives 7071 ms, shown as 7.07 s.
    return format_with_unit(ms / 1000.0, "s");
}

std::string lower_trimmed(std::string_view text) {
    std::string lower(trim_white_space(text));
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

bool ends_with(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Callers have checked the suffix, so count never exceeds the size; the trim removes the space
// between number and unit, as in "250 ms".
std::string_view drop_suffix(std::string_view text, std::size_t count) {
    return trim_white_space(text.substr(0, text.size() - count));
}

std::optional<double> parse_cut_frequency(std::string_view text) {
    const std::string lower = lower_trimmed(text);
    std::string_view number = lower;
    double multiplier = 1.0;
    // kHz is tested first because it also ends in hz: "2.5 kHz" becomes 2.5 × 1000, not the text
    // "2.5 k".
    if (number.size() > 2 && ends_with(number, "khz")) {
        number = drop_suffix(number, 3);
        multiplier = 1000.0;
    } else if (number.size() != 1 && ends_with(number, "hz")) {
        number = drop_suffix(number, 2);
    }
    const auto parsed = parse_number(number);
    if (!parsed) return std::nullopt;
    return cut_position(*parsed * multiplier);
}

std::optional<double> parse_length(std::string_view text) {
    const std::string lower = lower_trimmed(text);
    // Either word maps straight to position 1, which format_length shows as "Infinite".
    if (lower == "inf" || lower == "infinite") return 1.0;
    std::string_view number = lower;
    double multiplier = 1.0; // a bare number is milliseconds
    // ms is tested before s for the same reason: "1.5 s" becomes 1500 ms, while "250 ms" stays
    // 250.
    if (number.size() >= 2 && ends_with(number, "ms")) {
        number = drop_suffix(number, 2);
    } else if (ends_with(number, "s")) {
        number = drop_suffix(number, 1);
        multiplier = 1000.0;
    }
    const auto parsed = parse_number(number);
    if (!parsed) return std::nullopt;
    return length_position(*parsed * multiplier);
}

} // namespace

std::optional<std::string> format_value(std::uint32_t id, double value) {
    const ParamSpec* param_info = param_spec_by_id(id);
    if (param_info == nullptr) return std::nullopt;
    switch (param_info->value_class) {
    case ValueClass::Percent:
        return format_percent(value);
    case ValueClass::Decibels:
        return format_with_unit(value, "dB");
    case ValueClass::Hertz:
        return format_with_unit(value, "Hz");
    case ValueClass::CutFrequency:
        return format_cut_frequency(value);
    case ValueClass::Length:
        return format_length(value);
    }
    // Reached only for a value class outside the cases above.
    return std::nullopt;
}

std::optional<double> parse_value(std::uint32_t id, std::string_view text) {
    const ParamSpec* param_info = param_spec_by_id(id);
    if (param_info == nullptr) return std::nullopt;
    switch (param_info->value_class) {
    case ValueClass::Percent: {
        const auto number = parse_number(text);
        if (!number) return std::nullopt;
        return fraction_of_percent(*number);
    }
    case ValueClass::Decibels:
    case ValueClass::Hertz:
        // The number is the plain value itself; no unit is stripped here.
        return parse_number(text);
    case ValueClass::CutFrequency:
        return parse_cut_frequency(text);
    case ValueClass::Length:
        return parse_length(text);
    }
    return std::nullopt;
}

} // namespace nivora::product
