/*
 * Keeps the eleven parameter specs in one constexpr array and answers lookups by table index or by
 * id. Lookup by id scans the array through param_index, which param_spec_by_id, param_spec and
 * is_known_param all build on. Ids are not positions: Wet Gain's id 13294 sits at index 1.
 */
#include "product/params/param_table.h"

#include <array>
#include <charconv>
#include <stdexcept>
#include <string>

namespace nivora::product {
namespace {

// Defaults are 32-bit floats widened to 64 bits, so Tone's default is 0.800000011920929.
constexpr double widened(float value) {
    return static_cast<double>(value);
}

// Rows are in param_slot order, and this order is the index every table lookup returns; ids do not
// follow it.
constexpr std::array<ParamSpec, param_count> table{{
    {param_id::mix, "Mix", 0.0, 1.0, widened(0.5f), ValueClass::Percent},
    {param_id::wet_gain, "Wet Gain", -24.0, 24.0, widened(0.0f), ValueClass::Decibels},
    {param_id::width, "Width", 0.0, 1.0, widened(1.0f), ValueClass::Percent},
    {param_id::low_cut, "Low Cut", 0.0, 1.0, widened(0.0f), ValueClass::CutFrequency},
    {param_id::high_cut, "High Cut", 0.0, 1.0, widened(1.0f), ValueClass::CutFrequency},
    {param_id::length, "Length", 0.0, 1.0, widened(0.5f), ValueClass::Length},
    {param_id::tone, "Tone", 0.0, 1.0, widened(0.8f), ValueClass::Percent},
    {param_id::rate, "Rate", 0.1, 100.0, widened(5.0f), ValueClass::Hertz},
    {param_id::decay, "Decay", -1.0, 1.0, widened(0.0f), ValueClass::Percent},
    {param_id::density, "Density", 0.0, 1.0, widened(1.0f), ValueClass::Percent},
    {param_id::shimmer, "Shimmer", 0.0, 1.0, widened(0.0f), ValueClass::Percent},
}};

} // namespace

std::span<const ParamSpec, param_count> param_table() {
    return table;
}

const ParamSpec* param_spec_at(std::size_t index) {
    return index < table.size() ? &table[index] : nullptr;
}

// A linear scan; the ids in the table are distinct, so the first match is the only one.
std::optional<std::size_t> param_index(std::uint32_t id) {
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (table[i].id == id) return i;
    }
    return std::nullopt;
}

const ParamSpec* param_spec_by_id(std::uint32_t id) {
    const auto index = param_index(id);
    return index ? &table[*index] : nullptr;
}

const ParamSpec& param_spec(std::uint32_t id) {
    const ParamSpec* param_info = param_spec_by_id(id);
    if (param_info == nullptr) {
        // Ten characters hold any uint32 in decimal, the largest being 4294967295.
        char digits[10];
        const auto result = std::to_chars(digits, digits + sizeof digits, id);
        throw std::out_of_range("Invalid parameter id: " + std::string(digits, result.ptr));
    }
    return *param_info;
}

bool is_known_param(std::uint32_t id) {
    return param_index(id).has_value();
}

} // namespace nivora::product
