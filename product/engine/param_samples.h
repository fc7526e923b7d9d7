// The eleven plug-in parameters as the audio thread sees them for one sample frame.
#pragma once

#include "product/params/param_table.h"

#include <array>
#include <cstddef>

namespace nivora::product {

// A parameter's plain value and its modulation offset; the effective value is their sum.
struct ParamSample {
    double value = 0.0;
    double modulation = 0.0;
};

// All eleven, in table order (param_table()).
using ParamSamples = std::array<ParamSample, param_count>;

// Table positions of each parameter inside ParamSamples, fixed at compile time so the per-frame
// mapping needs no lookups. They agree with param_index().
namespace param_slot {
inline constexpr std::size_t mix = 0;
inline constexpr std::size_t wet_gain = 1;
inline constexpr std::size_t width = 2;
inline constexpr std::size_t low_cut = 3;
inline constexpr std::size_t high_cut = 4;
inline constexpr std::size_t length = 5;
inline constexpr std::size_t tone = 6;
inline constexpr std::size_t rate = 7;
inline constexpr std::size_t decay = 8;
inline constexpr std::size_t density = 9;
inline constexpr std::size_t shimmer = 10;
} // namespace param_slot

// Every parameter at its declared default with no modulation.
ParamSamples default_param_samples();

} // namespace nivora::product
