// Parameter values as the host sees them in text: "50%", "-3.46 dB", "632 Hz", "1.00 s".
// Pure functions of the parameter table; callable from any non-realtime thread (they allocate).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nivora::product {

// The text of a plain value for a known id, or nothing for an unknown id. Values are not
// clamped except where the class maps a position (cut frequency, length).
std::optional<std::string> format_value(std::uint32_t id, double value);

// The plain value a text stands for, or nothing for an unknown id or a text that does not
// parse. Not clamped to the parameter's range (the fields clamp when the value is applied).
std::optional<double> parse_value(std::uint32_t id, std::string_view text);

} // namespace nivora::product
