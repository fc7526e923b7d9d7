#pragma once

#include <array>
#include <cstdint>

namespace nivora::engine {

// The 32-bit Mersenne Twister MT19937 with its standard parameters, tempering and seeding
// (the same numbers as std::mt19937 for the same seed). Written out so that drawing one number
// inlines into the sparkle loop: the generator is called once per band and channel every hop.
class Mt19937 {
  public:
    explicit Mt19937(std::uint32_t seed) {
        state_[0] = seed;
        for (std::uint32_t i = 1; i < kSize; ++i) {
            state_[i] = 1812433253u * (state_[i - 1] ^ (state_[i - 1] >> 30)) + i;
        }
        index_ = kSize;
    }

    static constexpr std::uint32_t kSize = 624;

    std::uint32_t operator()() {
        if (index_ == kSize) twist();
        return temper(state_[index_++]);
    }

    // The next kSize numbers as floats (x >> 8) * 2^-24, uniform in [0, 1) on a 2^-24 grid, exactly
    // as kSize calls of operator() would give them; a whole twist is tempered and converted in one
    // loop that vectorises.
    void fill_unit_floats(float* out) {
        std::uint32_t i = 0;
        for (; index_ != kSize; ++i)
            out[i] = unit_float(operator()());
        twist();
        std::uint32_t j = 0;
        for (; i < kSize; ++i, ++j)
            out[i] = unit_float(temper(state_[j]));
        index_ = j;
    }

  private:
    static constexpr std::uint32_t kShift = 397;

    static std::uint32_t temper(std::uint32_t y) {
        y ^= y >> 11;
        y ^= (y << 7) & 0x9d2c5680u;
        y ^= (y << 15) & 0xefc60000u;
        y ^= y >> 18;
        return y;
    }

    // Through a signed integer, which converts in one vector instruction; x >> 8 fits either way.
    static float unit_float(std::uint32_t x) {
        return static_cast<float>(static_cast<std::int32_t>(x >> 8)) * (1.0f / 16777216.0f);
    }

    static std::uint32_t mix(std::uint32_t upper, std::uint32_t lower) {
        const std::uint32_t y = (upper & 0x80000000u) | (lower & 0x7fffffffu);
        return (y >> 1) ^ ((0u - (y & 1u)) & 0x9908b0dfu);
    }

    // state[i] = state[(i + 397) mod 624] ^ mix(state[i], state[i + 1]) for i in order, with the
    // index ranges split so no modulo is needed.
    void twist() {
        std::uint32_t i = 0;
        for (; i < kSize - kShift; ++i)
            state_[i] = state_[i + kShift] ^ mix(state_[i], state_[i + 1]);
        for (; i < kSize - 1; ++i) {
            state_[i] = state_[i + kShift - kSize] ^ mix(state_[i], state_[i + 1]);
        }
        state_[kSize - 1] = state_[kShift - 1] ^ mix(state_[kSize - 1], state_[0]);
        index_ = 0;
    }

    std::array<std::uint32_t, kSize> state_{};
    std::uint32_t index_ = kSize;
};

} // namespace nivora::engine
