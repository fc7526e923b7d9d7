#pragma once

#include <array>
#include <cstdint>
#include <cstring>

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
    // as kSize calls of operator() would give them; twisting, tempering and converting run four
    // numbers at a time.
    void fill_unit_floats(float* out) {
        const std::uint32_t left = kSize - index_;
        unit_floats(state_.data() + index_, left, out);
        twist();
        unit_floats(state_.data(), index_ = kSize - left, out + left);
    }

  private:
    static constexpr std::uint32_t kShift = 397;

    using U4 = std::uint32_t __attribute__((vector_size(16)));
    using I4 = std::int32_t __attribute__((vector_size(16)));
    using F4 = float __attribute__((vector_size(16)));

    static U4 load4(const std::uint32_t* p) {
        U4 v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }

    template <class T>
    static T temper(T y) {
        y ^= y >> 11;
        y ^= (y << 7) & 0x9d2c5680u;
        y ^= (y << 15) & 0xefc60000u;
        y ^= y >> 18;
        return y;
    }

    template <class T>
    static T mix(T upper, T lower) {
        const T y = (upper & 0x80000000u) | (lower & 0x7fffffffu);
        return (y >> 1) ^ ((0u - (y & 1u)) & 0x9908b0dfu);
    }

    // Tempers and converts `count` raw state words into out.
    static void unit_floats(const std::uint32_t* raw, std::uint32_t count, float* out) {
        std::uint32_t i = 0;
        for (; i + 4 <= count; i += 4) {
            const U4 shifted = temper(load4(raw + i)) >> 8;
            const F4 value = __builtin_convertvector(reinterpret_cast<const I4&>(shifted), F4) *
                             (1.0f / 16777216.0f);
            std::memcpy(out + i, &value, sizeof value);
        }
        for (; i < count; ++i)
            out[i] = unit_float(temper(raw[i]));
    }

    // Through a signed integer, which converts in one vector instruction; x >> 8 fits either way.
    static float unit_float(std::uint32_t x) {
        return static_cast<float>(static_cast<std::int32_t>(x >> 8)) * (1.0f / 16777216.0f);
    }

    // state[i] = state[(i + 397) mod 624] ^ mix(state[i], state[i + 1]) for i in order, with the
    // index ranges split so no modulo is needed. Four at a time is the same: each word reads only
    // words not yet rewritten or rewritten at least 227 places earlier.
    void twist() {
        std::uint32_t* s = state_.data();
        std::uint32_t i = 0;
        for (; i + 4 <= kSize - kShift; i += 4)
            store4(s + i, load4(s + i + kShift) ^ mix(load4(s + i), load4(s + i + 1)));
        for (; i < kSize - kShift; ++i)
            s[i] = s[i + kShift] ^ mix(s[i], s[i + 1]);
        for (; i + 4 <= kSize - 1; i += 4)
            store4(s + i, load4(s + i + kShift - kSize) ^ mix(load4(s + i), load4(s + i + 1)));
        for (; i < kSize - 1; ++i)
            s[i] = s[i + kShift - kSize] ^ mix(s[i], s[i + 1]);
        s[kSize - 1] = s[kShift - 1] ^ mix(s[kSize - 1], s[0]);
        index_ = 0;
    }

    static void store4(std::uint32_t* p, U4 v) { std::memcpy(p, &v, sizeof v); }

    std::array<std::uint32_t, kSize> state_{};
    std::uint32_t index_ = kSize;
};

} // namespace nivora::engine
