#pragma once

#include "engine/float4.h"

// Eight floats in one AVX register, for the band loops' wide variants. The helpers and the
// kernels that use them carry no target of their own: they are always inlined, and only into
// NIVORA_WIDE functions, which compile them for AVX2. Those functions run only after
// wide_vectors_enabled() said so, so the binary stays runnable on any x86-64.
// GCC on Linux only: Clang (14) refuses a 32-byte vector passed between an AVX2 function and a
// helper compiled without AVX2 even when the helper is always inlined, so Clang builds (the
// sanitizer builds) keep the four-wide loops; and MinGW's GCC spills 32-byte vectors with
// aligned moves to a stack that Windows aligns to 16 bytes only.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && !defined(_WIN32)
#define NIVORA_HAVE_FLOAT8 1
#define NIVORA_WIDE __attribute__((target("avx2")))
// No Float8 ever crosses a call boundary (see above), so GCC's ABI warning on 32-byte vector
// arguments does not apply (-Wno-psabi on the engine libraries).
#else
#define NIVORA_HAVE_FLOAT8 0
#define NIVORA_WIDE
#endif

// The per-band kernels are templates over float, Float4 and Float8, inlined into their caller.
#define NIVORA_KERNEL __attribute__((always_inline)) inline

#if NIVORA_HAVE_FLOAT8
namespace nivora::engine {

using Float8 = float __attribute__((vector_size(32)));
using Mask8 = std::int32_t __attribute__((vector_size(32)));
using Int8 = std::int32_t __attribute__((vector_size(32)));
template <>
struct IntLanes<Float8> {
    using type = Int8;
};

struct __attribute__((packed)) UnalignedFloat8 {
    Float8 v;
};

template <>
NIVORA_KERNEL Float8 splat<Float8>(float x) {
    return Float8{x, x, x, x, x, x, x, x};
}

template <>
NIVORA_KERNEL Float8 load<Float8>(const float* p) {
    return reinterpret_cast<const UnalignedFloat8*>(p)->v;
}

NIVORA_KERNEL void store(float* p, Float8 v) {
    reinterpret_cast<UnalignedFloat8*>(p)->v = v;
}

// The lower and upper four lanes, and the two joined again.
NIVORA_KERNEL Float4 low_half(Float8 x) {
    return __builtin_shufflevector(x, x, 0, 1, 2, 3);
}
NIVORA_KERNEL Float4 high_half(Float8 x) {
    return __builtin_shufflevector(x, x, 4, 5, 6, 7);
}
NIVORA_KERNEL Float8 join(Float4 low, Float4 high) {
    return __builtin_shufflevector(low, high, 0, 1, 2, 3, 4, 5, 6, 7);
}

NIVORA_KERNEL Float8 square_root(Float8 x) {
    return join(square_root(low_half(x)), square_root(high_half(x)));
}

NIVORA_KERNEL Float8 zero_unless_positive(Float8 keep, Float8 x) {
    const Mask8 mask = keep > splat<Float8>(0.0f);
    return std::bit_cast<Float8>(std::bit_cast<Mask8>(x) & mask);
}

NIVORA_KERNEL Float8 select(Mask8 mask, Float8 a, Float8 b) {
    return std::bit_cast<Float8>((std::bit_cast<Mask8>(a) & mask) |
                                 (std::bit_cast<Mask8>(b) & ~mask));
}

NIVORA_KERNEL bool any_true(Mask8 m) {
    const Mask4 either =
        __builtin_shufflevector(m, m, 0, 1, 2, 3) | __builtin_shufflevector(m, m, 4, 5, 6, 7);
    return any_true(either);
}

NIVORA_KERNEL bool any_nan(Float8 x) {
    return any_true(x != x);
}

} // namespace nivora::engine
#endif
