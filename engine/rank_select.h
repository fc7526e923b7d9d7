#pragma once

#include <bit>
#include <cstdint>

namespace nivora::engine {

// The value at position `rank` (0 = largest) of keys[0..count) in descending order, found by a
// most-significant-byte-first radix selection: up to four passes of a 256-bucket histogram,
// each keeping only the keys of the bucket that holds the rank, until few enough are left to
// compare. Linear time and nearly branch-free, where a comparison-based selection over all keys
// mispredicts on about every other element.
// The keys are overwritten (used as scratch). Requires rank < count.
// Non-negative floats compare like their bit patterns, so float powers select through
// power_rank_key().
std::uint32_t select_descending(std::uint32_t* keys, std::uint32_t count, std::uint32_t rank);

// The ranking key of a power: its bit pattern when positive, 0 for 0, negative or NaN.
inline std::uint32_t power_rank_key(float power) {
    return power > 0.0f ? std::bit_cast<std::uint32_t>(power) : 0u;
}

} // namespace nivora::engine
