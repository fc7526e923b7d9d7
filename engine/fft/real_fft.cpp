/*
 * Computes a real-input FFT of even size N by treating the sample pairs (x[2j], x[2j+1]) as one
 * complex signal of M = N/2 points, transforming it with ComplexFft, then separating the two
 * interleaved spectra with the twist relation. The inverse runs the twist backwards first, then
 * the forward complex FFT with real and imaginary parts swapped, then re-interleaves the samples.
 * configure() must succeed before forward() or inverse() is called. Both share scratch_, so one
 * object cannot run two transforms at once.
 */
#include "engine/fft/real_fft.h"

#include "engine/fft/simd4.h"

#include <cmath>
#include <new>
#include <numbers>
#include <utility>

namespace nivora::engine {

namespace {

using simd4::V4;

// With z[j] = x[2j] + i x[2j+1] and Z its DFT of size M = N/2, A = Z[k], B = conj Z[M-k] and
// W = e^{-2πik/N}:  X[k] = E + T and X[M-k] = conj(E - T), where E = (A+B)/2 and T = -i W (A-B)/2.
// The inverse runs the same relation backwards with E = A+B and T = i conj(W) (A-B).
template <class T>
struct Twist {
    // E and T of the twist relation, split into real and imaginary parts; lanes are floats or V4.
    T e_re, e_im, t_re, t_im;
};

template <class T>
Twist<T> forward_twist(T a_re, T a_im, T b_re, T b_im, T w_re, T w_im, T half) {
    // Expanding -i W D with D = A - B gives real part w_re d_im + w_im d_re and imaginary part
    // w_im d_im - w_re d_re. Both are scaled by `half`, as E is.
    const T d_re = a_re - b_re;
    const T d_im = a_im - b_im;
    return {half * (a_re + b_re), half * (a_im + b_im), half * (w_re * d_im + w_im * d_re),
            half * (w_im * d_im - w_re * d_re)};
}

template <class T>
Twist<T> inverse_twist(T a_re, T a_im, T b_re, T b_im, T w_re, T w_im) {
    // i conj(W) D expands to real part w_im d_re - w_re d_im and imaginary part w_re d_re + w_im
    // d_im. There is no 1/2 factor, so the inverse stays unnormalised.
    const T d_re = a_re - b_re;
    const T d_im = a_im - b_im;
    return {a_re + b_re, a_im + b_im, w_im * d_re - w_re * d_im, w_re * d_re + w_im * d_im};
}

}  // namespace

RealFft::RealFft(RealFft&& other) noexcept
    : n_(std::exchange(other.n_, 0)),
      half_(std::move(other.half_)),
      scratch_(std::move(other.scratch_)),
      twist_re_(std::move(other.twist_re_)),
      twist_im_(std::move(other.twist_im_)) {}

RealFft& RealFft::operator=(RealFft&& other) noexcept {
    // The same takeover as the move constructor; the source is left reporting size 0.
    n_ = std::exchange(other.n_, 0);
    half_ = std::move(other.half_);
    scratch_ = std::move(other.scratch_);
    twist_re_ = std::move(other.twist_re_);
    twist_im_ = std::move(other.twist_im_);
    return *this;
}

bool RealFft::is_supported_size(std::size_t n) {
    // Odd sizes (5) have no Nyquist bin, so the packed layout cannot hold them.
    if (n < 4 || n > (std::size_t{1} << 20) || n % 2 != 0) return false;
    // The packed pairs need a complex FFT of N/2 points, so N/2 must itself be a supported size.
    return ComplexFft::is_supported_size(n / 2);
}

bool RealFft::configure(std::size_t n, bool wide) {
    // Cleared first so every failure path below leaves size() == 0.
    n_ = 0;
    scratch_.clear();
    twist_re_.clear();
    twist_im_.clear();
    if (!is_supported_size(n)) return false;
    const std::size_t half = n / 2;
    if (!half_.configure(half, wide)) return false;
    try {
        // The first 2M floats hold the packed input z (re then im); the next 2M floats receive the
        // complex FFT output.
        scratch_.resize(4 * half);
        // Twiddles are only needed for k = 0..M/2, since each pair (k, M-k) uses W of the smaller
        // index. For example, N = 8 gives M = 4 and entries k = 0, 1, 2.
        twist_re_.resize(half / 2 + 1);
        twist_im_.resize(half / 2 + 1);
    } catch (const std::bad_alloc&) {
        half_.configure(0);
        scratch_.clear();
        twist_re_.clear();
        twist_im_.clear();
        return false;
    }
    for (std::size_t k = 0; k <= half / 2; ++k) {
        const double angle = 2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(n);
        twist_re_[k] = static_cast<float>(std::cos(angle));
        twist_im_[k] = static_cast<float>(-std::sin(angle));
    }
    n_ = n;
    return true;
}

void RealFft::forward(const float* time, std::complex<float>* spectrum) {
    const std::size_t m = n_ / 2;
    float* const z_re = scratch_.data();
    float* const z_im = z_re + m;
    float* const out = reinterpret_cast<float*>(spectrum);  // interleaved re, im

    std::size_t j = 0;
    // even_lanes and odd_lanes split eight samples into four even samples (real parts) and four
    // odd samples (imaginary parts).
    for (; j + 4 <= m; j += 4) {
        const V4 lo = simd4::load(time + 2 * j);
        const V4 hi = simd4::load(time + 2 * j + 4);
        simd4::store(z_re + j, simd4::even_lanes(lo, hi));
        simd4::store(z_im + j, simd4::odd_lanes(lo, hi));
    }
    for (; j < m; ++j) {
        z_re[j] = time[2 * j];
        z_im[j] = time[2 * j + 1];
    }

    // The FFT writes into the upper half of scratch_, so z stays intact while it runs.
    const SplitComplex z = half_.forward({z_re, z_im}, {z_im + m, z_im + 2 * m});

    // Entry 0 packs X[0] = Re Z[0] + Im Z[0] and X[N/2] = Re Z[0] - Im Z[0].
    out[0] = z.re[0] + z.im[0];
    out[1] = z.re[0] - z.im[0];
    // Pairs (k, M-k) for 1 <= k <= M/2; at k = M/2 both halves write the same entry.
    std::size_t k = 1;
    // A block is taken only while k+3 <= M/2. For M = 16, k = 1..4 pairs with the mirrored block
    // 12..15, and k = 5..8 pairs with 8..11.
    for (; k + 3 <= m / 2; k += 4) {
        const std::size_t r = m - k - 3;  // first index of the mirrored block
        const V4 a_re = simd4::load(z.re + k);
        const V4 a_im = simd4::load(z.im + k);
        const V4 b_re = simd4::reverse(simd4::load(z.re + r));
        // The mirrored block is reversed so lane i pairs k+i with M-k-i; the negation forms conj
        // Z[M-k].
        const V4 b_im = -simd4::reverse(simd4::load(z.im + r));
        const Twist<V4> t = forward_twist(a_re, a_im, b_re, b_im, simd4::load(twist_re_.data() + k),
                                          simd4::load(twist_im_.data() + k), simd4::splat(0.5f));
        const V4 x_re = t.e_re + t.t_re;
        const V4 x_im = t.e_im + t.t_im;
        simd4::store(out + 2 * k, simd4::interleave_low(x_re, x_im));
        simd4::store(out + 2 * k + 4, simd4::interleave_high(x_re, x_im));
        const V4 y_re = simd4::reverse(t.e_re - t.t_re);
        // This is the imaginary part of conj(E - T); the reversal restores ascending order for the
        // store at r.
        const V4 y_im = simd4::reverse(t.t_im - t.e_im);
        simd4::store(out + 2 * r, simd4::interleave_low(y_re, y_im));
        simd4::store(out + 2 * r + 4, simd4::interleave_high(y_re, y_im));
    }
    // The scalar tail finishes the k values the blocks left, always including k = M/2 when M/2 >=
    // 1.
    for (; k <= m / 2; ++k) {
        const std::size_t r = m - k;
        const Twist<float> t =
            forward_twist(z.re[k], z.im[k], z.re[r], -z.im[r], twist_re_[k], twist_im_[k], 0.5f);
        out[2 * k] = t.e_re + t.t_re;
        out[2 * k + 1] = t.e_im + t.t_im;
        out[2 * r] = t.e_re - t.t_re;
        out[2 * r + 1] = t.t_im - t.e_im;
    }
}

void RealFft::inverse(const std::complex<float>* spectrum, float* time) {
    const std::size_t m = n_ / 2;
    float* const z_re = scratch_.data();
    float* const z_im = z_re + m;
    const float* const in = reinterpret_cast<const float*>(spectrum);  // interleaved re, im

    // This is the inverse of the forward step for entry 0, without the 1/2 factor. It gives Z[0] =
    // (X0 + XN/2) + i(X0 - XN/2).
    z_re[0] = in[0] + in[1];
    z_im[0] = in[0] - in[1];
    std::size_t k = 1;
    for (; k + 3 <= m / 2; k += 4) {
        const std::size_t r = m - k - 3;
        const V4 a_lo = simd4::load(in + 2 * k);
        const V4 a_hi = simd4::load(in + 2 * k + 4);
        const V4 b_lo = simd4::load(in + 2 * r);
        const V4 b_hi = simd4::load(in + 2 * r + 4);
        const Twist<V4> t = inverse_twist(simd4::even_lanes(a_lo, a_hi), simd4::odd_lanes(a_lo, a_hi),
                                          simd4::reverse(simd4::even_lanes(b_lo, b_hi)),
                                          -simd4::reverse(simd4::odd_lanes(b_lo, b_hi)),
                                          simd4::load(twist_re_.data() + k), simd4::load(twist_im_.data() + k));
        simd4::store(z_re + k, t.e_re + t.t_re);
        simd4::store(z_im + k, t.e_im + t.t_im);
        simd4::store(z_re + r, simd4::reverse(t.e_re - t.t_re));
        simd4::store(z_im + r, simd4::reverse(t.t_im - t.e_im));
    }
    for (; k <= m / 2; ++k) {
        const std::size_t r = m - k;
        const Twist<float> t = inverse_twist(in[2 * k], in[2 * k + 1], in[2 * r], -in[2 * r + 1], twist_re_[k], twist_im_[k]);
        z_re[k] = t.e_re + t.t_re;
        z_im[k] = t.e_im + t.t_im;
        z_re[r] = t.e_re - t.t_re;
        z_im[r] = t.t_im - t.e_im;
    }

    // The inverse DFT is the forward DFT with real and imaginary parts swapped on both sides.
    const SplitComplex swapped = half_.forward({z_im, z_re}, {z_im + 2 * m, z_im + m});
    const float* const x_even = swapped.im;
    const float* const x_odd = swapped.re;

    std::size_t j = 0;
    // Even and odd results are interleaved back into time order, four pairs per step.
    for (; j + 4 <= m; j += 4) {
        const V4 e = simd4::load(x_even + j);
        const V4 o = simd4::load(x_odd + j);
        simd4::store(time + 2 * j, simd4::interleave_low(e, o));
        simd4::store(time + 2 * j + 4, simd4::interleave_high(e, o));
    }
    for (; j < m; ++j) {
        time[2 * j] = x_even[j];
        time[2 * j + 1] = x_odd[j];
    }
}

}  // namespace nivora::engine
