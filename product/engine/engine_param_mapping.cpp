/*
 * Maps sampled plug-in parameters to engine values. effective() adds value and modulation,
 * substitutes a fallback for a non-finite sum, and clamps the result. map_engine_params applies
 * the Length, Tone and cut curves to build the engine block, while plugin_mix, plugin_width and
 * plugin_wet_gain give the values the plug-in mixes with itself.
 */
#include "product/engine/engine_param_mapping.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace nivora::product {
namespace {

// The effective value of one parameter, the fallback when it is not finite, clamped.
double effective(const ParamSamples& params, std::size_t slot, double fallback, double low,
                 double high) {
    const double v = params[slot].value + params[slot].modulation;
    // The fallback is clamped as well, so a fallback outside the range still lands inside it.
    return std::clamp(std::isfinite(v) ? v : fallback, low, high);
}

// A 0..1 cut position on the logarithmic 20 Hz..20 kHz scale.
double cut_hz(double position) {
    // Position 0 gives 20 Hz, 0.5 gives 20·√1000 ≈ 632 Hz, and 1 gives 20 kHz.
    return 20.0 * std::pow(1000.0, position);
}

} // namespace

double length_ms(double position) {
    const double v = std::clamp(position, 0.0, 1.0);
    if (v >= 1.0) return std::numeric_limits<double>::infinity();
    // The lower half is linear: 0 gives 5 ms, 0.25 gives 502.5 ms, and 0.5 gives 1000 ms.
    if (v <= 0.5) return (v + v) * 995.0 + 5.0;
    // The upper half is exponential from 1000 ms, matching the lower half at 0.5: 0.75 gives
    // 1000·√50 ≈ 7071 ms, rising toward 50 000 ms.
    return 1000.0 * std::pow(50.0, (v - 0.5) * 2.0);
}

engine::EngineParams map_engine_params(const ParamSamples& params) {
    // Tone's fallback is 6/7, not its declared default of 0.8.
    constexpr double tone_fallback = 6.0 / 7.0;

    const double length = effective(params, param_slot::length, 0.5, 0.0, 1.0);
    const double length_time = length_ms(length);
    const double tone = effective(params, param_slot::tone, tone_fallback, 0.0, 1.0);
    const double low_cut = effective(params, param_slot::low_cut, 0.0, 0.0, 1.0);
    const double high_cut = effective(params, param_slot::high_cut, 1.0, 0.0, 1.0);

    engine::EngineParams block;
    block.mix = 1.0f;
    // decay is 3000 / ms: 1000 ms gives 3.0 and 5 ms gives 600; an infinite Length gives 0.
    block.decay = std::isinf(length_time) ? 0.0f : static_cast<float>(3000.0 / length_time);
    // damping runs from 6 at tone 0 to -0.95 at tone 1; the fallback 6/7 gives about 0.043.
    block.damping = static_cast<float>(6.0 - 6.95 * tone);
    block.speed = static_cast<float>(effective(params, param_slot::rate, 5.0, 0.1, 100.0));
    block.sparkle_decay =
        static_cast<float>(40.0 * effective(params, param_slot::decay, 0.0, -1.0, 1.0));
    block.sparkle_density =
        static_cast<float>(effective(params, param_slot::density, 1.0, 0.0, 1.0));
    block.shimmer = static_cast<float>(effective(params, param_slot::shimmer, 0.0, 0.0, 1.0));
    block.low_cut_hz = static_cast<float>(cut_hz(low_cut));
    // max() keeps the high cut at or above the low cut: low 0.8 with high 0.3 puts both at about
    // 5024 Hz.
    block.high_cut_hz = static_cast<float>(cut_hz(std::max(high_cut, low_cut)));
    return block;
}

double plugin_mix(const ParamSamples& params) {
    return effective(params, param_slot::mix, 0.5, 0.0, 1.0);
}

double plugin_width(const ParamSamples& params) {
    return effective(params, param_slot::width, 1.0, 0.0, 1.0);
}

float plugin_wet_gain(const ParamSamples& params) {
    const double db = effective(params, param_slot::wet_gain, 0.0, -24.0, 24.0);
    // -6 dB gives about 0.501 and +24 dB about 15.85; the fallback 0 dB gives exactly 1.
    return static_cast<float>(std::pow(10.0, db / 20.0));
}

} // namespace nivora::product
