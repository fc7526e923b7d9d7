#pragma once

#include <cstring>

namespace nivora::engine::simd4 {

// Four floats processed together. GCC and Clang vector extensions map this to SSE/NEON
// registers without target flags; -O2 alone would not auto-vectorise the FFT loops.
using V4 = float __attribute__((vector_size(16)));

inline V4 splat(float x) { return V4{x, x, x, x}; }

// Unaligned load and store: the FFT buffers are plain float arrays.
inline V4 load(const float* p) {
    V4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void store(float* p, V4 v) { std::memcpy(p, &v, sizeof v); }

inline V4 reverse(V4 v) { return __builtin_shufflevector(v, v, 3, 2, 1, 0); }

// (a0 a1 a2 a3), (b0 b1 b2 b3) -> (a0 b0 a1 b1), (a2 b2 a3 b3)
inline V4 interleave_low(V4 a, V4 b) { return __builtin_shufflevector(a, b, 0, 4, 1, 5); }
inline V4 interleave_high(V4 a, V4 b) { return __builtin_shufflevector(a, b, 2, 6, 3, 7); }

// (x0 x1 x2 x3), (x4 x5 x6 x7) -> (x0 x2 x4 x6) and (x1 x3 x5 x7)
inline V4 even_lanes(V4 lo, V4 hi) { return __builtin_shufflevector(lo, hi, 0, 2, 4, 6); }
inline V4 odd_lanes(V4 lo, V4 hi) { return __builtin_shufflevector(lo, hi, 1, 3, 5, 7); }

// Transposes the 4x4 matrix whose rows are r0..r3, in place.
inline void transpose(V4& r0, V4& r1, V4& r2, V4& r3) {
    const V4 t0 = interleave_low(r0, r1);
    const V4 t1 = interleave_high(r0, r1);
    const V4 t2 = interleave_low(r2, r3);
    const V4 t3 = interleave_high(r2, r3);
    r0 = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
    r1 = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
    r2 = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
    r3 = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
}

}  // namespace nivora::engine::simd4
