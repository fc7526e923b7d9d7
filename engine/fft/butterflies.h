#pragma once

#include "engine/fft/simd4.h"

#include <cstddef>
#include <type_traits>

namespace nivora::engine::butterflies {

// One complex value, or four or eight of them side by side when T is a float vector. Every
// helper is always inlined, so an eight-wide instance compiles for the wide caller's target.
template <class T>
struct Cx {
    T re;
    T im;
};

template <class T>
[[gnu::always_inline]] inline T constant(float c) {
    if constexpr (std::is_same_v<T, float>) {
        return c;
    } else {
        T v;
        for (std::size_t i = 0; i < sizeof(T) / sizeof(float); ++i) v[i] = c;
        return v;
    }
}

template <class T>
[[gnu::always_inline]] inline Cx<T> operator+(Cx<T> a, Cx<T> b) { return {a.re + b.re, a.im + b.im}; }
template <class T>
[[gnu::always_inline]] inline Cx<T> operator-(Cx<T> a, Cx<T> b) { return {a.re - b.re, a.im - b.im}; }
template <class T>
[[gnu::always_inline]] inline Cx<T> operator*(Cx<T> a, Cx<T> b) { return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re}; }
template <class T>
[[gnu::always_inline]] inline Cx<T> scale(Cx<T> a, T c) { return {a.re * c, a.im * c}; }
template <class T>
[[gnu::always_inline]] inline Cx<T> times_minus_i(Cx<T> a) { return {a.im, -a.re}; }

// b[j] = sum_r a[r] e^{-2πi jr/R}: the forward DFT of R points (R = 2, 3, 4, 5 or 8).
// Always inlined: out of line, the arrays go through memory and -O2 builds lose half their speed.
template <int R, class T>
[[gnu::always_inline]] inline void dft(const Cx<T>* a, Cx<T>* b) {
    if constexpr (R == 2) {
        b[0] = a[0] + a[1];
        b[1] = a[0] - a[1];
    } else if constexpr (R == 3) {
        const T half = constant<T>(0.5f);
        const T sin60 = constant<T>(0.866025403784438646763723170752936183f);
        const Cx<T> t1 = a[1] + a[2];
        const Cx<T> t2 = scale(times_minus_i(a[1] - a[2]), sin60);
        const Cx<T> m1 = a[0] - scale(t1, half);
        b[0] = a[0] + t1;
        b[1] = m1 + t2;
        b[2] = m1 - t2;
    } else if constexpr (R == 4) {
        const Cx<T> t0 = a[0] + a[2];
        const Cx<T> t1 = a[0] - a[2];
        const Cx<T> t2 = a[1] + a[3];
        const Cx<T> t3 = times_minus_i(a[1] - a[3]);
        b[0] = t0 + t2;
        b[1] = t1 + t3;
        b[2] = t0 - t2;
        b[3] = t1 - t3;
    } else if constexpr (R == 8) {
        // Two radix-4 transforms on the even and odd points, joined with the eighth roots.
        const T root_half = constant<T>(0.707106781186547524400844362104849039f);
        const Cx<T> even_in[4] = {a[0], a[2], a[4], a[6]};
        const Cx<T> odd_in[4] = {a[1], a[3], a[5], a[7]};
        Cx<T> e[4];
        Cx<T> o[4];
        dft<4>(even_in, e);
        dft<4>(odd_in, o);
        o[1] = scale(Cx<T>{o[1].re + o[1].im, o[1].im - o[1].re}, root_half);   // * e^{-iπ/4}
        o[2] = times_minus_i(o[2]);                                              // * e^{-iπ/2}
        o[3] = scale(Cx<T>{o[3].im - o[3].re, -o[3].re - o[3].im}, root_half);  // * e^{-3iπ/4}
#pragma GCC unroll 4
        for (int j = 0; j < 4; ++j) {
            b[j] = e[j] + o[j];
            b[j + 4] = e[j] - o[j];
        }
    } else {
        static_assert(R == 5);
        const T c1 = constant<T>(0.309016994374947424102293417182819059f);   // cos(2π/5)
        const T c2 = constant<T>(-0.809016994374947424102293417182819059f);  // cos(4π/5)
        const T s1 = constant<T>(0.951056516295153572116439333379382143f);   // sin(2π/5)
        const T s2 = constant<T>(0.587785252292473129168705954639072769f);   // sin(4π/5)
        const Cx<T> t1 = a[1] + a[4];
        const Cx<T> t2 = a[2] + a[3];
        const Cx<T> t3 = a[1] - a[4];
        const Cx<T> t4 = a[2] - a[3];
        const Cx<T> m1 = a[0] + scale(t1, c1) + scale(t2, c2);
        const Cx<T> m2 = a[0] + scale(t1, c2) + scale(t2, c1);
        const Cx<T> n1 = times_minus_i(scale(t3, s1) + scale(t4, s2));
        const Cx<T> n2 = times_minus_i(scale(t3, s2) - scale(t4, s1));
        b[0] = a[0] + t1 + t2;
        b[1] = m1 + n1;
        b[2] = m2 + n2;
        b[3] = m2 - n2;
        b[4] = m1 - n1;
    }
}

}  // namespace nivora::engine::butterflies
