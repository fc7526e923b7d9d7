// How the eleven plug-in parameters become the engine's block and the plug-in-side mix values.
//
// Each parameter's effective value is its plain value plus its modulation. A non-finite value is
// replaced by a fallback, then the value is clamped to its range. All arithmetic is in 64 bits;
// results are rounded to 32 bits where they are stored as 32-bit values. Pure functions: any
// thread.
#pragma once

#include "engine/engine_params.h"
#include "product/engine/param_samples.h"

namespace nivora::product {

// The engine block: `mix` always 1.0 (the plug-in mixes itself); Length through the length curve
// into `decay`; Tone into `damping`; Rate, Decay, Density and Shimmer into the sparkle fields;
// the cut positions into hertz, with the high cut never below the low cut.
engine::EngineParams map_engine_params(const ParamSamples& params);

// Mix m in 0..1 (fallback 0.5): the wet share, dry is 1 - m.
double plugin_mix(const ParamSamples& params);

// Width w in 0..1 (fallback 1): how much of the wet side signal is kept.
double plugin_width(const ParamSamples& params);

// Wet Gain as a linear factor 10^(dB / 20), the dB clamped to -24..24; a non-finite dB counts
// as 0 dB.
float plugin_wet_gain(const ParamSamples& params);

// The Length curve: reverb time in ms for a position in 0..1 (the position is clamped), infinite
// at 1. 5 ms at 0, 1000 ms at 0.5, towards 50 s below 1.
double length_ms(double position);

} // namespace nivora::product
