#include "engine/rank_select.h"

#include <algorithm>
#include <array>
#include <functional>

namespace nivora::engine {

std::uint32_t select_descending(std::uint32_t* keys, std::uint32_t count, std::uint32_t rank) {
    std::uint32_t prefix = 0;
    for (int shift = 24; shift >= 0; shift -= 8) {
        // Four partial histograms: neighbouring keys often share a bucket, and one histogram
        // would chain every increment on the previous one through memory.
        std::array<std::array<std::uint32_t, 256>, 4> partial{};
        std::uint32_t i = 0;
        for (; i + 4 <= count; i += 4) {
            ++partial[0][(keys[i] >> shift) & 0xffu];
            ++partial[1][(keys[i + 1] >> shift) & 0xffu];
            ++partial[2][(keys[i + 2] >> shift) & 0xffu];
            ++partial[3][(keys[i + 3] >> shift) & 0xffu];
        }
        for (; i < count; ++i)
            ++partial[0][(keys[i] >> shift) & 0xffu];
        std::array<std::uint32_t, 256> histogram;
        for (std::uint32_t b = 0; b < 256; ++b) {
            histogram[b] = partial[0][b] + partial[1][b] + partial[2][b] + partial[3][b];
        }
        std::uint32_t bucket = 255;
        while (rank >= histogram[bucket]) {
            rank -= histogram[bucket];
            --bucket;
        }
        std::uint32_t kept = 0;
        for (i = 0; i < count; ++i) {
            const std::uint32_t key = keys[i];
            keys[kept] = key;
            kept += ((key >> shift) & 0xffu) == bucket ? 1u : 0u;
        }
        count = kept;
        prefix |= bucket << shift;
        // Few keys left, all sharing the prefix: comparing them costs less than another pass of
        // clearing and summing 1024 histogram counters.
        if (count <= 24 && shift > 0) {
            std::nth_element(keys, keys + rank, keys + count, std::greater<std::uint32_t>());
            return keys[rank];
        }
    }
    return prefix;
}

} // namespace nivora::engine
