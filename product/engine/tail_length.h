// The reverb's tail for clap.tail: how long the output goes on after the input stops.
//
// Each band's energy envelope E falls by G = exp((1 + damping tilt[k]) gamma) per hop of H
// samples, gamma = -2.3 decay * 5 ms (BandTracker), and gathers |q|^2 from the band's two
// resonators each hop; the sparkles' power follows E within their 12 dB ceiling. Length sets
// `decay` (3000 / length_ms per second) and Tone sets `damping` (6 - 6.95 Tone), which tilts the
// decay by the band's place tilt[k] on the 48 kHz bank: the slowest band is the lowest one while
// damping >= 0 and the highest one while damping < 0. Rate, Decay (the sparkles' fade between
// triggers), Density, Shimmer, the cuts, Mix, Width and Wet Gain leave every envelope alone.
//
// The tail is the time the slowest envelope takes to fall 90 dB (E is a power: a factor 1e-9)
// once the input has stopped, in whole hops, plus the frame length L twice (the input stays in
// the analysis frame for L samples, and each hop's output overlaps the next L samples):
//   E(0) = 1,  E(n + 1) = G E(n) + (1 - G) (1 + 2 e n)^2 d^(2n),   tail = n H + 2 L
// for the first n with E(n) <= 1e-9. G is the slowest band's factor (computed in 32-bit floats
// as the engine computes it); the second term is what the resonators still feed in as they ring
// out, for the narrowest band's pole radius d (e = 1 - d, about 0.1: 3 Hz wide), relative to the
// level E held while the input played. With Length above about 0.2 s the G term decides (90 dB
// take 3 times Length, a little more for bright Tones); below it the resonators' ring-out of
// about 0.7 s does. Infinite (INT32_MAX) when Length is Infinite (decay 0); capped to INT32_MAX.
#pragma once

#include "engine/band_bank.h"
#include "product/engine/param_samples.h"

#include <cstdint>
#include <optional>

namespace nivora::product {

// What the tail needs of the engine's band bank at one sample rate.
struct TailBank {
    std::uint32_t hop = 0;          // H, samples per hop
    std::uint32_t block_length = 0; // L, samples per analysed frame
    float lowest_tilt = 0.0f;       // the smallest tilt[k] of the bank
    float highest_tilt = 0.0f;      // the largest tilt[k] of the bank
    float narrowest_pole = 0.0f;    // the largest resonator pole radius d[k] of the bank

    bool operator==(const TailBank&) const = default;
};

// Any tail at or above this is infinite to the host.
inline constexpr std::uint32_t infinite_tail = INT32_MAX;
// How far the slowest envelope falls within the tail, in dB.
inline constexpr double tail_fall_db = 90.0;

// [any thread] From a configured engine's bank, hop and frame length.
TailBank tail_bank(const engine::BandBank& bank, std::uint32_t hop, std::uint32_t block_length);

// [main thread] Builds the bank for the rate (allocates). Nothing for rates the engine refuses.
std::optional<TailBank> tail_bank_for_rate(double sample_rate);

// [any thread] The tail in samples for the parameters' effective values (Length and Tone,
// mapped exactly as the engine block maps them). Never allocates, locks or waits.
std::uint32_t tail_samples(const ParamSamples& params, const TailBank& bank);

} // namespace nivora::product
