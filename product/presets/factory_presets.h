// The factory bank: the presets every installation starts with, set in the units the editor
// shows (percent, decibels, hertz, milliseconds) and turned into plain values by the product's
// own conversions. Immutable; any thread.
#pragma once

#include "product/params/param_table.h"

#include <array>
#include <cstdint>
#include <limits>
#include <span>
#include <string_view>

namespace nivora::product {

// Length's "Infinite": the tail never fades.
inline constexpr double infinite_length_ms = std::numeric_limits<double>::infinity();

struct FactorySettings {
    double mix_percent;
    double wet_gain_db;
    double width_percent;
    double low_cut_hz;
    double high_cut_hz;
    double length_ms;
    double tone_percent;
    double rate_hz;
    double decay_percent;
    double density_percent;
    double shimmer_percent;
};

struct FactoryPreset {
    std::string_view name; // the file name without ".nvr"; valid on Linux and Windows
    FactorySettings settings;
};

struct PresetValue {
    std::uint32_t id;
    double value;
};

// The sixteen factory presets.
std::span<const FactoryPreset> factory_presets();

// Every parameter's plain value for the settings, in table order.
std::array<PresetValue, param_count> plain_values(const FactorySettings& settings);

} // namespace nivora::product
