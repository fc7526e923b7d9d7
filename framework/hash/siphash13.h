// SipHash-1-3 (one compression round per 8-byte word, three finalisation rounds), the keyed
// 64-bit hash of Aumasson and Bernstein. Used where a short, stable fingerprint of bytes is
// needed (the preset content hash); not for anything that must resist an attacker with the key.
#pragma once

#include <cstdint>
#include <span>

namespace nivora::hash {

struct SipKey {
    std::uint64_t k0 = 0; // the first 8 key bytes, little-endian
    std::uint64_t k1 = 0; // the last 8 key bytes, little-endian
};

// [any thread] The hash of `data` under `key` (all-zero by default).
std::uint64_t siphash13(std::span<const std::uint8_t> data, SipKey key = {});

} // namespace nivora::hash
