#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE__) || defined(__x86_64__) || defined(_M_X64)
#include <xmmintrin.h>
#define NIVORA_FLOAT4_SSE 1
#else
#define NIVORA_FLOAT4_SSE 0
#endif

namespace nivora::engine {

// Four floats in one register through the GCC/Clang vector extension, so the band loops run four
// bands at a time at -O2. Each lane does exactly the IEEE operations the scalar code does, so the
// results are bit for bit the same. The per-band kernels are templates over Float4 and float:
// the vector body and the scalar tail share one text.
using Float4 = float __attribute__((vector_size(16)));
using Mask4 = std::int32_t __attribute__((vector_size(16)));
using Int4 = std::int32_t __attribute__((vector_size(16)));

// The integer vector with as many lanes as the float vector T.
template <class T>
struct IntLanes;
template <>
struct IntLanes<Float4> {
    using type = Int4;
};

template <class T>
T splat(float x);
template <>
inline float splat<float>(float x) {
    return x;
}
template <>
inline Float4 splat<Float4>(float x) {
    return Float4{x, x, x, x};
}

template <class T>
T load(const float* p);
template <>
inline float load<float>(const float* p) {
    return *p;
}
// Four floats at any float's alignment. Accessed through this type rather than memcpy, a vector
// load or store aliases only floats, so the compiler may keep other state in registers across it.
// A packed struct, because Clang keeps a vector typedef's natural alignment whatever it is told.
struct __attribute__((packed)) UnalignedFloat4 {
    Float4 v;
};

template <class T>
T load(const std::uint32_t* p);
template <>
inline Mask4 load<Mask4>(const std::uint32_t* p) {
    Mask4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <>
inline Float4 load<Float4>(const float* p) {
    return reinterpret_cast<const UnalignedFloat4*>(p)->v;
}

inline void store(float* p, float v) {
    *p = v;
}
inline void store(float* p, Float4 v) {
    reinterpret_cast<UnalignedFloat4*>(p)->v = v;
}

inline float square_root(float x) {
    return std::sqrt(x);
}
inline Float4 square_root(Float4 x) {
#if NIVORA_FLOAT4_SSE
    return std::bit_cast<Float4>(_mm_sqrt_ps(std::bit_cast<__m128>(x)));
#else
    return Float4{std::sqrt(x[0]), std::sqrt(x[1]), std::sqrt(x[2]), std::sqrt(x[3])};
#endif
}

// x where keep > 0, else 0.
inline float zero_unless_positive(float keep, float x) {
    return keep > 0.0f ? x : 0.0f;
}
inline Float4 zero_unless_positive(Float4 keep, Float4 x) {
    const Mask4 mask = keep > splat<Float4>(0.0f);
    return std::bit_cast<Float4>(std::bit_cast<Mask4>(x) & mask);
}

// std::max(x, 0): 0 where x < 0, else x (NaN and -0 stay).
inline float select_max_zero(float x) {
    return std::max(x, 0.0f);
}
inline Float4 select_max_zero(Float4 x) {
    const Mask4 negative = x < splat<Float4>(0.0f);
    return std::bit_cast<Float4>(std::bit_cast<Mask4>(x) & ~negative);
}

// a where the mask is set, else b.
inline Float4 select(Mask4 mask, Float4 a, Float4 b) {
    return std::bit_cast<Float4>((std::bit_cast<Mask4>(a) & mask) |
                                 (std::bit_cast<Mask4>(b) & ~mask));
}

// One bit per lane of a comparison result (lane i -> bit i).
inline int lane_bits(Mask4 m) {
#if NIVORA_FLOAT4_SSE
    return _mm_movemask_ps(std::bit_cast<__m128>(m));
#else
    return (m[0] & 1) | (m[1] & 2) | (m[2] & 4) | (m[3] & 8);
#endif
}

// True if the comparison holds in any lane, in every lane.
inline bool any_true(Mask4 m) {
    return lane_bits(m) != 0;
}
inline bool all_true(Mask4 m) {
    return lane_bits(m) == 0xf;
}

// True when every one of the n values is +0 or -0. The bits without the sign are gathered a
// block at a time, so a stretch that is not silent is left after its first block.
inline bool all_zero(const float* p, std::size_t n) {
    constexpr std::size_t kBlock = 32;
    std::size_t i = 0;
    for (; i + kBlock <= n; i += kBlock) {
        std::uint32_t bits = 0;
        for (std::size_t j = 0; j < kBlock; ++j)
            bits |= std::bit_cast<std::uint32_t>(p[i + j]) << 1;
        if (bits != 0) return false;
    }
    std::uint32_t bits = 0;
    for (; i < n; ++i)
        bits |= std::bit_cast<std::uint32_t>(p[i]) << 1;
    return bits == 0;
}

// True if any lane is NaN.
inline bool any_nan(float x) {
    return x != x;
}
inline bool any_nan(Float4 x) {
    return any_true(x != x);
}

} // namespace nivora::engine
