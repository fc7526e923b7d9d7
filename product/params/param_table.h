// The eleven parameters: ids, table order, names, ranges, defaults and the text class of each.
// Immutable; safe to read from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace nivora::product {

// How a value becomes text and back (see format_value / parse_value).
enum class ValueClass : std::uint8_t {
    Percent,      // fraction shown as a whole percentage
    Decibels,     // two decimals, " dB"
    Hertz,        // two decimals, " Hz"
    CutFrequency, // 0..1 position on a logarithmic 20 Hz..20 kHz scale
    Length,       // 0..1 position on the length curve, shown in ms, s or "Infinite"
};

struct ParamSpec {
    std::uint32_t id;
    std::string_view name; // NUL-terminated literal
    double min_value;
    double max_value;
    double default_value;
    ValueClass value_class;
};

namespace param_id {
inline constexpr std::uint32_t mix = 0;
inline constexpr std::uint32_t length = 1;
inline constexpr std::uint32_t tone = 2;
inline constexpr std::uint32_t rate = 3;
inline constexpr std::uint32_t decay = 4;
inline constexpr std::uint32_t shimmer = 5;
inline constexpr std::uint32_t density = 6;
inline constexpr std::uint32_t width = 7;
inline constexpr std::uint32_t low_cut = 8;
inline constexpr std::uint32_t high_cut = 9;
inline constexpr std::uint32_t wet_gain = 13294;
} // namespace param_id

inline constexpr std::size_t param_count = 11;

// Automatable | modulatable | requires process, the same for every parameter.
inline constexpr std::uint32_t param_flags = 0x8420;

// Every parameter in table order (the order of every loop over all parameters).
std::span<const ParamSpec, param_count> param_table();

// The table entry at an index, or null for index >= param_count.
const ParamSpec* param_spec_at(std::size_t index);

// The table entry of a known id, or null.
const ParamSpec* param_spec_by_id(std::uint32_t id);

// The table entry of an id the caller must know. Any other id is a programming error: throws
// std::out_of_range "Invalid parameter id: <id>", reported at the C boundary.
const ParamSpec& param_spec(std::uint32_t id);

// The table index of a known id, or nothing.
std::optional<std::size_t> param_index(std::uint32_t id);

// True for ids 0 to 9 and 13294.
bool is_known_param(std::uint32_t id);

} // namespace nivora::product
