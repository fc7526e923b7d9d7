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
    // as kSize calls of operator() would give them; twisting, tempering and converting run `Lanes`
    // numbers at a time (4, or 8 inside a function compiled for AVX2, which inlines it).
    template <int Lanes = 4>
    [[gnu::always_inline]] inline void fill_unit_floats(float* out) {
        const std::uint32_t left = kSize - index_;
        unit_floats<Lanes>(state_.data() + index_, left, out);
        twist<Lanes>();
        unit_floats<Lanes>(state_.data(), index_ = kSize - left, out + left);
    }

  private:
    static constexpr std::uint32_t kShift = 397;

    // Word, integer and float vectors of 4 or 8 lanes.
    template <int Lanes>
    struct Vectors;
    template <int Lanes>
    using U = typename Vectors<Lanes>::U;
    template <int Lanes>
    using I = typename Vectors<Lanes>::I;
    template <int Lanes>
    using F = typename Vectors<Lanes>::F;

    template <int Lanes>
    [[gnu::always_inline]] static U<Lanes> load(const std::uint32_t* p) {
        U<Lanes> v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    template <int Lanes>
    [[gnu::always_inline]] static void store(std::uint32_t* p, U<Lanes> v) {
        std::memcpy(p, &v, sizeof v);
    }

    template <class T>
    [[gnu::always_inline]] static T temper(T y) {
        y ^= y >> 11;
        y ^= (y << 7) & 0x9d2c5680u;
        y ^= (y << 15) & 0xefc60000u;
        y ^= y >> 18;
        return y;
    }

    template <class T>
    [[gnu::always_inline]] static T mix(T upper, T lower) {
        const T y = (upper & 0x80000000u) | (lower & 0x7fffffffu);
        return (y >> 1) ^ ((0u - (y & 1u)) & 0x9908b0dfu);
    }

    // Tempers and converts `count` raw state words into out.
    template <int Lanes>
    [[gnu::always_inline]] static void unit_floats(const std::uint32_t* raw, std::uint32_t count,
                                                   float* out) {
        std::uint32_t i = 0;
        for (; i + Lanes <= count; i += Lanes) {
            const U<Lanes> shifted = temper(load<Lanes>(raw + i)) >> 8;
            const F<Lanes> value =
                __builtin_convertvector(reinterpret_cast<const I<Lanes>&>(shifted), F<Lanes>) *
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
    // index ranges split so no modulo is needed. Lanes at a time is the same (for up to 227
    // lanes): each word reads only words not yet rewritten or rewritten at least 227 places
    // earlier.
    template <int Lanes = 4>
    [[gnu::always_inline]] void twist() {
        std::uint32_t* s = state_.data();
        std::uint32_t i = 0;
        for (; i + Lanes <= kSize - kShift; i += Lanes)
            store<Lanes>(s + i, load<Lanes>(s + i + kShift) ^
                                    mix(load<Lanes>(s + i), load<Lanes>(s + i + 1)));
        for (; i < kSize - kShift; ++i)
            s[i] = s[i + kShift] ^ mix(s[i], s[i + 1]);
        for (; i + Lanes <= kSize - 1; i += Lanes)
            store<Lanes>(s + i, load<Lanes>(s + i + kShift - kSize) ^
                                    mix(load<Lanes>(s + i), load<Lanes>(s + i + 1)));
        for (; i < kSize - 1; ++i)
            s[i] = s[i + kShift - kSize] ^ mix(s[i], s[i + 1]);
        s[kSize - 1] = s[kShift - 1] ^ mix(s[kSize - 1], s[0]);
        index_ = 0;
    }

    std::array<std::uint32_t, kSize> state_{};
    std::uint32_t index_ = kSize;
};

template <>
struct Mt19937::Vectors<4> {
    using U = std::uint32_t __attribute__((vector_size(16)));
    using I = std::int32_t __attribute__((vector_size(16)));
    using F = float __attribute__((vector_size(16)));
};

template <>
struct Mt19937::Vectors<8> {
    using U = std::uint32_t __attribute__((vector_size(32)));
    using I = std::int32_t __attribute__((vector_size(32)));
    using F = float __attribute__((vector_size(32)));
};

} // namespace nivora::engine
