#include "product/engine/tail_length.h"

#include "engine/frame_transform.h"
#include "product/engine/engine_param_mapping.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <stdexcept>

namespace nivora::product {

TailBank tail_bank(const engine::BandBank& bank, std::uint32_t hop, std::uint32_t block_length) {
    TailBank tail;
    tail.hop = hop;
    tail.block_length = block_length;
    if (!bank.tilt.empty()) {
        const auto [lowest, highest] = std::minmax_element(bank.tilt.begin(), bank.tilt.end());
        tail.lowest_tilt = *lowest;
        tail.highest_tilt = *highest;
    }
    if (!bank.d.empty()) tail.narrowest_pole = *std::max_element(bank.d.begin(), bank.d.end());
    return tail;
}

std::optional<TailBank> tail_bank_for_rate(double sample_rate) {
    const auto sizes = engine::FrameTransform::sizes_for_rate(sample_rate);
    if (!sizes) return std::nullopt;
    try {
        engine::BandBank bank;
        bank.build(sample_rate, sizes->block_length, sizes->fft_size, sizes->hop);
        return tail_bank(bank, sizes->hop, sizes->block_length);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    } catch (const std::length_error&) {
        return std::nullopt;
    }
}

std::uint32_t tail_samples(const ParamSamples& params, const TailBank& bank) {
    const engine::EngineParams block = map_engine_params(params);
    // As BandTracker::track_deferred turns the targets into the per-hop exponent.
    const float gamma = static_cast<float>(
        static_cast<double>(static_cast<float>(static_cast<double>(block.decay) * 5.0 / 1000.0)) *
        -2.3);
    const float damping = block.damping;
    // The band whose envelope falls slowest: damping * tilt + 1 is linear in the tilt.
    const float tilt = damping >= 0.0f ? bank.lowest_tilt : bank.highest_tilt;
    const float exponent = (damping * tilt + 1.0f) * gamma;
    // The factor the engine multiplies that envelope by at every hop.
    const double g = static_cast<double>(std::exp(exponent));
    if (!(g < 1.0) || bank.hop == 0) return infinite_tail;

    const double floor = std::pow(10.0, -tail_fall_db / 10.0);
    const double pole = std::clamp(static_cast<double>(bank.narrowest_pole), 0.0, 1.0 - 1e-6);
    const double ring = pole * pole;        // the resonators' energy per hop as they ring out
    const double rise = 2.0 * (1.0 - pole); // the second resonator still taking the first's ring
    double energy = 1.0;
    double ring_n = 1.0; // ring^n
    double hops = 0.0;
    // A few hundred steps at most: the resonators' share soon falls below a millionth of E (G
    // decides from there, in closed form), or E falls to the floor with them.
    for (int n = 0; energy > floor; ++n) {
        const double poly = 1.0 + rise * n;
        const double fed = (1.0 - g) * poly * poly * ring_n;
        const double next_poly = poly + rise;
        const bool fading = next_poly * next_poly * ring < poly * poly;
        if ((fading && fed < energy * 1e-6) || n == 100000) {
            if (g > 0.0) hops += std::ceil(std::log(energy / floor) / -std::log(g));
            break;
        }
        energy = g * energy + fed;
        ring_n *= ring;
        hops += 1.0;
    }
    const double samples =
        hops * static_cast<double>(bank.hop) + 2.0 * static_cast<double>(bank.block_length);
    if (!(samples < static_cast<double>(infinite_tail))) return infinite_tail;
    return static_cast<std::uint32_t>(samples);
}

} // namespace nivora::product
