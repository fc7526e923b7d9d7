/*
 * Tests how the plugin's parameter samples map to the engine's EngineParams block and to the
 * values the plugin reads itself: mix, width and wet gain. Each sample holds a value and a
 * modulation whose sum is the effective value. Non-finite effective values fall back to defaults,
 * and out-of-range ones clamp. Length follows a two-piece curve from 5 ms to 50 s, reaching
 * infinity at 1. Slot indices are checked against parameter ids.
 */
#include "product/engine/engine_param_mapping.h"

#include <cmath>
#include <cstddef>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <utility>
#include <vector>

using namespace nivora::product;
using nivora::engine::EngineParams;

namespace {

constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

} // namespace

TEST(EngineParamMapping, SlotsFollowTheTableOrder) {
    const std::pair<std::size_t, std::uint32_t> slots[] = {
        {param_slot::mix, param_id::mix},           {param_slot::wet_gain, param_id::wet_gain},
        {param_slot::width, param_id::width},       {param_slot::low_cut, param_id::low_cut},
        {param_slot::high_cut, param_id::high_cut}, {param_slot::length, param_id::length},
        {param_slot::tone, param_id::tone},         {param_slot::rate, param_id::rate},
        {param_slot::decay, param_id::decay},       {param_slot::density, param_id::density},
        {param_slot::shimmer, param_id::shimmer},
    };
    // param_index must map each id to its slot in table order.
    for (const auto& [slot, id] : slots)
        EXPECT_EQ(param_index(id), slot) << id;
}

TEST(EngineParamMapping, DefaultsGiveTheDefaultBlockAndMix) {
    const ParamSamples defaults = default_param_samples();
    const EngineParams block = map_engine_params(defaults);
    // The engine block always has mix 1; the plugin's mix of 0.5 is read separately through
    // plugin_mix.
    EXPECT_EQ(block.mix, 1.0f);
    EXPECT_EQ(block.decay, 3.0f);
    // Tone's default is 0.8 as a 32-bit value, so 6 - 6.95 * 0.800000011920929.
    EXPECT_NEAR(block.damping, 0.4399999, 1e-6);
    // The exact float 0.44 is ruled out because the default tone, stored as a float, shifts the
    // result slightly.
    EXPECT_NE(block.damping, 0.44f);
    EXPECT_EQ(block.speed, 5.0f);
    EXPECT_EQ(block.sparkle_decay, 0.0f);
    EXPECT_EQ(block.sparkle_density, 1.0f);
    EXPECT_EQ(block.shimmer, 0.0f);
    EXPECT_EQ(block.low_cut_hz, 20.0f);
    EXPECT_EQ(block.high_cut_hz, 20000.0f);
    EXPECT_EQ(plugin_mix(defaults), 0.5);
    EXPECT_EQ(plugin_width(defaults), 1.0);
    EXPECT_EQ(plugin_wet_gain(defaults), 1.0f);
}

// Each row starts from the defaults, sets the effective value of some parameters (value plus
// modulation) and checks one mapped quantity.
TEST(EngineParamMapping, FallbacksClampsAndCurves) {
    struct Setting {
        std::size_t slot;
        double value;
        double modulation = 0.0;
    };
    using Read = std::function<double(const ParamSamples&)>;
    // field turns a member pointer into a reader that maps the whole sample set and returns that
    // one member as a double.
    const auto field = [](float EngineParams::*member) -> Read {
        return [member](const ParamSamples& p) { return double(map_engine_params(p).*member); };
    };
    struct Row {
        const char* name;
        std::vector<Setting> settings;
        Read read;
        double expected;
        double tolerance;
    };
    const Read mix = field(&EngineParams::mix);
    // Decay is 3000 divided by the length in ms. 5 ms gives 600, 1000 ms at length 0.5 gives 3,
    // and length 1 gives infinity and so 0. Length 0.4 with modulation 0.1 is 0.5, which gives 3.
    const Read decay = field(&EngineParams::decay);
    // Damping is 6 - 6.95 * tone, with tone clamped to at most 1. Tone 0 gives 6, tone 3 acts as 1
    // and gives -0.95, and NaN uses 6/7.
    const Read damping = field(&EngineParams::damping);
    // Rate clamps between 0.1 and 100, and NaN gives the default of 5.
    const Read speed = field(&EngineParams::speed);
    // The decay slot is scaled by 40 and clamped at 40. -0.5 gives -20, 0.9 + 0.5 = 1.4 gives 40,
    // and NaN gives 0.
    const Read sparkle_decay = field(&EngineParams::sparkle_decay);
    // Density clamps at 0 from below; a NaN modulation makes the effective value NaN, which falls
    // back to 1.
    const Read density = field(&EngineParams::sparkle_density);
    const Read shimmer = field(&EngineParams::shimmer);
    // Cuts map to 20 * 1000^value Hz, so 0.5 is 632 Hz. When low exceeds high, both end at the low
    // cut: 0.8 gives 5023.77 Hz against about 159 Hz for 0.3. Low 7 clamps to 20 kHz, and high
    // follows it.
    const Read low = field(&EngineParams::low_cut_hz);
    const Read high = field(&EngineParams::high_cut_hz);
    // Wet gain is in dB, clamped to ±24 and returned as linear gain. 30 gives 10^(24/20) = 15.85,
    // -20 - 20 = -40 gives 0.0631, -6 gives 0.501, and NaN gives 0 dB.
    const Read wet_gain = [](const ParamSamples& p) { return double(plugin_wet_gain(p)); };
    const double nan = not_a_number;
    using namespace param_slot;
    // clang-format off
    const Row rows[] = {
        {"Length 1 never decays",            {{length, 1.0}},          decay, 0.0, 0.0},
        {"Length above 1 clamps to 1",       {{length, 1.5}},          decay, 0.0, 0.0},
        {"Length NaN falls back to 0.5",     {{length, nan}},          decay, 3.0, 0.0},
        {"Length infinity falls back",       {{length, infinity}},     decay, 3.0, 0.0},
        {"Length 0 is 5 ms",                 {{length, 0.0}},          decay, 600.0, 1e-4},
        {"Length below 0 clamps",            {{length, -2.0}},         decay, 600.0, 1e-4},
        {"Length 0.25 is 502.5 ms",          {{length, 0.25}},         decay, 3000.0 / 502.5, 1e-6},
        {"Length 0.75 is 7071 ms",           {{length, 0.75}},         decay, 3.0 / std::sqrt(50.0), 1e-6},
        {"Length modulation adds",           {{length, 0.4, 0.1}},     decay, 3.0, 1e-6},
        {"Tone NaN falls back to 6/7",       {{tone, nan}},            damping, 6.0 - 6.95 * 6.0 / 7.0, 1e-6},
        {"Tone 0",                           {{tone, 0.0}},            damping, 6.0, 0.0},
        {"Tone above 1 clamps",              {{tone, 3.0}},            damping, -0.95, 1e-6},
        {"Rate clamps high",                 {{rate, 1000.0}},         speed, 100.0, 0.0},
        {"Rate clamps low",                  {{rate, 0.0}},            speed, 0.1, 1e-7},
        {"Rate NaN",                         {{rate, nan}},            speed, 5.0, 0.0},
        {"Decay scales by 40",               {{param_slot::decay, -0.5}},      sparkle_decay, -20.0, 0.0},
        {"Decay clamps",                     {{param_slot::decay, 0.9, 0.5}},  sparkle_decay, 40.0, 0.0},
        {"Decay NaN",                        {{param_slot::decay, nan}},       sparkle_decay, 0.0, 0.0},
        {"Density clamps",                   {{param_slot::density, -0.5}},    density, 0.0, 0.0},
        {"Density NaN modulation",           {{param_slot::density, 0.3, nan}}, density, 1.0, 0.0},
        {"Shimmer clamps",                   {{param_slot::shimmer, 2.0}},     shimmer, 1.0, 0.0},
        {"Shimmer NaN",                      {{param_slot::shimmer, nan}},     shimmer, 0.0, 0.0},
        {"Low Cut 0.5 is 632 Hz",            {{low_cut, 0.5}},         low, 20.0 * std::sqrt(1000.0), 1e-3},
        {"Low Cut NaN is 20 Hz",             {{low_cut, nan}},         low, 20.0, 0.0},
        {"High Cut NaN is 20 kHz",           {{high_cut, nan}},        high, 20000.0, 0.0},
        {"High Cut clamps",                  {{high_cut, -1.0}},       high, 20.0, 0.0},
        {"Low Cut above High Cut: low",      {{low_cut, 0.8}, {high_cut, 0.3}}, low, 5023.77, 0.01},
        {"Low Cut above High Cut: high",     {{low_cut, 0.8}, {high_cut, 0.3}}, high, 5023.77, 0.01},
        {"High Cut follows clamped Low Cut", {{low_cut, 7.0}, {high_cut, 0.5}}, high, 20000.0, 0.0},
        {"Engine mix is always 1",           {{param_slot::mix, 0.0}},         mix, 1.0, 0.0},
        {"Wet Gain clamps to +24 dB",        {{param_slot::wet_gain, 30.0}},   wet_gain, 15.8489, 1e-3},
        {"Wet Gain clamps to -24 dB",        {{param_slot::wet_gain, -20.0, -20.0}}, wet_gain, 0.0630957, 1e-6},
        {"Wet Gain -6 dB",                   {{param_slot::wet_gain, -6.0}},   wet_gain, 0.501187, 1e-6},
        {"Wet Gain NaN is 0 dB",             {{param_slot::wet_gain, nan}},    wet_gain, 1.0, 0.0},
        {"Mix with modulation clamps",       {{param_slot::mix, 0.9, 0.3}},    plugin_mix, 1.0, 0.0},
        {"Mix infinity falls back",          {{param_slot::mix, infinity}},    plugin_mix, 0.5, 0.0},
        {"Width clamps",                     {{width, -1.0}},          plugin_width, 0.0, 0.0},
        {"Width NaN falls back",             {{width, nan}},           plugin_width, 1.0, 0.0},
    };
    // clang-format on
    for (const Row& row : rows) {
        ParamSamples params = default_param_samples();
        // A later setting for the same slot overwrites an earlier one; each slot stores the value
        // and modulation pair.
        for (const Setting& s : row.settings)
            params[s.slot] = {s.value, s.modulation};
        // A tolerance of 0 demands the exact value.
        EXPECT_NEAR(row.read(params), row.expected, row.tolerance) << row.name;
    }
}

TEST(EngineParamMapping, LengthCurveIsContinuousAndRising) {
    // Up to 0.5 the curve is linear from 5 to 1000 ms, so 0.25 gives 502.5 ms. Above 0.5 it is
    // geometric up to 50000 ms, so 0.75 gives 1000 * sqrt(50) = 7071 ms.
    EXPECT_EQ(length_ms(0.0), 5.0);
    EXPECT_EQ(length_ms(0.5), 1000.0);
    // Just past 0.5 the upper piece starts at 1000 ms, so the two pieces meet without a jump.
    EXPECT_NEAR(length_ms(0.5 + 1e-12), 1000.0, 1e-6);
    EXPECT_NEAR(length_ms(std::nextafter(1.0, 0.0)), 50000.0, 1e-6);
    EXPECT_TRUE(std::isinf(length_ms(1.0)));
    // previous starts at 0, below the 5 ms at 0, and each step of 0.01 must give a strictly longer
    // length.
    double previous = 0.0;
    for (int i = 0; i < 100; ++i) {
        const double ms = length_ms(i / 100.0);
        EXPECT_GT(ms, previous) << i;
        previous = ms;
    }
}
