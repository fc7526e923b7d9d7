#include "engine/fft/complex_fft.h"

#include "engine/fft/butterflies.h"
#include "engine/fft/simd4.h"
#include "engine/float8.h"

#include <cmath>
#include <cstring>
#include <new>
#include <numbers>
#include <type_traits>
#include <utility>

namespace nivora::engine {

namespace {

using butterflies::Cx;
using simd4::V4;

// One Stockham stage with radix R over span n and stride s (m = n/R):
//   y[q + s(Rp + j)] = w^{jp} * DFT_R(x[q + s(p + rm)], r = 0..R-1)[j],  w = e^{-2πi/n}.
// Twiddles are stored as tw[(j-1)m + p].
struct StageArgs {
    const float* xr;
    const float* xi;
    float* yr;
    float* yi;
    const float* twr;
    const float* twi;
    std::size_t m;
    std::size_t s;
};

template <class T>
[[gnu::always_inline]] inline Cx<T> load_cx(const float* re, const float* im, std::size_t i) {
    if constexpr (std::is_same_v<T, float>) {
        return {re[i], im[i]};
    } else {
        Cx<T> v;
        std::memcpy(&v.re, re + i, sizeof(T));
        std::memcpy(&v.im, im + i, sizeof(T));
        return v;
    }
}

template <class T>
[[gnu::always_inline]] inline void store_cx(float* re, float* im, std::size_t i, Cx<T> v) {
    if constexpr (std::is_same_v<T, float>) {
        re[i] = v.re;
        im[i] = v.im;
    } else {
        std::memcpy(re + i, &v.re, sizeof(T));
        std::memcpy(im + i, &v.im, sizeof(T));
    }
}

// Inner loop over q, with T = float (any stride), V4 or Float8 (stride a multiple of 4 or 8).
// The twiddles of p = 0 are all 1, which the last stage (m = 1) relies on to skip its
// multiplications. Always inlined, so the Float8 instance compiles for its AVX2 caller.
template <int R, class T, bool Twiddle>
[[gnu::always_inline]] inline void stage_columns(const StageArgs& a, std::size_t p) {
    constexpr std::size_t lanes = sizeof(T) / sizeof(float);
    Cx<T> w[R - 1];
    if constexpr (Twiddle) {
#pragma GCC unroll 8
        for (int j = 1; j < R; ++j) {
            const std::size_t t = static_cast<std::size_t>(j - 1) * a.m + p;
            w[j - 1] = {butterflies::constant<T>(a.twr[t]), butterflies::constant<T>(a.twi[t])};
        }
    }
    const std::size_t in = a.s * p;
    const std::size_t out = a.s * R * p;
    const std::size_t in_step = a.s * a.m;
    for (std::size_t q = 0; q < a.s; q += lanes) {
        Cx<T> x[R];
        Cx<T> y[R];
#pragma GCC unroll 8
        for (int r = 0; r < R; ++r) x[r] = load_cx<T>(a.xr, a.xi, q + in + static_cast<std::size_t>(r) * in_step);
        butterflies::dft<R>(x, y);
        store_cx(a.yr, a.yi, q + out, y[0]);
#pragma GCC unroll 8
        for (int j = 1; j < R; ++j) {
            const Cx<T> v = Twiddle ? y[j] * w[j - 1] : y[j];
            store_cx(a.yr, a.yi, q + out + static_cast<std::size_t>(j) * a.s, v);
        }
    }
}

template <int R, class T>
[[gnu::always_inline]] inline void stage(const StageArgs& a) {
    stage_columns<R, T, false>(a, 0);
    for (std::size_t p = 1; p < a.m; ++p) stage_columns<R, T, true>(a, p);
}

// The first stage's butterflies and twiddles for the values p .. p + lanes - 1 side by side:
// y[j] holds output j of each.
template <int R, class T>
[[gnu::always_inline]] inline void first_stage_lanes(const StageArgs& a, std::size_t p, Cx<T>* y) {
    const std::size_t m = a.m;
    Cx<T> x[R];
#pragma GCC unroll 8
    for (std::size_t r = 0; r < R; ++r) x[r] = load_cx<T>(a.xr, a.xi, p + r * m);
    butterflies::dft<R>(x, y);
#pragma GCC unroll 8
    for (std::size_t j = 1; j < R; ++j) y[j] = y[j] * load_cx<T>(a.twr, a.twi, (j - 1) * m + p);
}

// The first stage (s = 1) has no columns to vectorise over, so it runs four values of p at
// once and transposes the results into place: y[Rp + j] for the four p of each j.
template <int R>
[[gnu::always_inline]] inline void first_stage(const StageArgs& a) {
    static_assert(R % 4 == 0);
    const std::size_t m = a.m;
    for (std::size_t p = 0; p < m; p += 4) {
        Cx<V4> y[R];
        first_stage_lanes<R>(a, p, y);
#pragma GCC unroll 2
        for (std::size_t j = 0; j < R; j += 4) {
            simd4::transpose(y[j].re, y[j + 1].re, y[j + 2].re, y[j + 3].re);
            simd4::transpose(y[j].im, y[j + 1].im, y[j + 2].im, y[j + 3].im);
        }
        // After the transposes, y[4g + lane] holds outputs j = 4g .. 4g+3 of that lane.
#pragma GCC unroll 4
        for (std::size_t lane = 0; lane < 4; ++lane) {
#pragma GCC unroll 2
            for (std::size_t g = 0; g < R / 4; ++g) store_cx(a.yr, a.yi, R * (p + lane) + 4 * g, y[4 * g + lane]);
        }
    }
}

#if NIVORA_HAVE_FLOAT8
// rows[i][j] <- rows[j][i] for an 8 x 8 block.
[[gnu::always_inline]] inline void transpose8(Float8* rows) {
    Float8 t[8];
    Float8 u[8];
#pragma GCC unroll 4
    for (int i = 0; i < 8; i += 2) {
        t[i] = __builtin_shufflevector(rows[i], rows[i + 1], 0, 8, 1, 9, 4, 12, 5, 13);
        t[i + 1] = __builtin_shufflevector(rows[i], rows[i + 1], 2, 10, 3, 11, 6, 14, 7, 15);
    }
#pragma GCC unroll 2
    for (int i = 0; i < 8; i += 4) {
        u[i] = __builtin_shufflevector(t[i], t[i + 2], 0, 1, 8, 9, 4, 5, 12, 13);
        u[i + 1] = __builtin_shufflevector(t[i], t[i + 2], 2, 3, 10, 11, 6, 7, 14, 15);
        u[i + 2] = __builtin_shufflevector(t[i + 1], t[i + 3], 0, 1, 8, 9, 4, 5, 12, 13);
        u[i + 3] = __builtin_shufflevector(t[i + 1], t[i + 3], 2, 3, 10, 11, 6, 7, 14, 15);
    }
#pragma GCC unroll 4
    for (int i = 0; i < 4; ++i) {
        rows[i] = __builtin_shufflevector(u[i], u[i + 4], 0, 1, 2, 3, 8, 9, 10, 11);
        rows[i + 4] = __builtin_shufflevector(u[i], u[i + 4], 4, 5, 6, 7, 12, 13, 14, 15);
    }
}

// The radix-8 first stage eight values of p at once (m a multiple of 8): per value the same
// operations as first_stage, so the same floats, with one 8 x 8 transpose per part in place of
// two 4 x 4 ones per group of four.
NIVORA_WIDE void first_stage_eight(const StageArgs& a) {
    constexpr std::size_t R = 8;
    const std::size_t m = a.m;
    for (std::size_t p = 0; p < m; p += 8) {
        Cx<Float8> y[R];
        first_stage_lanes<R>(a, p, y);
        Float8 re[R];
        Float8 im[R];
#pragma GCC unroll 8
        for (std::size_t j = 0; j < R; ++j) {
            re[j] = y[j].re;
            im[j] = y[j].im;
        }
        transpose8(re);
        transpose8(im);
        // Row `lane` now holds outputs j = 0 .. 7 of p + lane.
#pragma GCC unroll 8
        for (std::size_t lane = 0; lane < 8; ++lane)
            store_cx(a.yr, a.yi, R * (p + lane), Cx<Float8>{re[lane], im[lane]});
    }
}

// The first stage compiled for AVX2: the same four-wide operations in the three-operand
// encoding, which saves the register copies the two-operand one needs.
template <int R>
NIVORA_WIDE void first_stage_wide(const StageArgs& a) {
    if constexpr (R == 8) {
        if (a.m % 8 == 0) {
            first_stage_eight(a);
            return;
        }
    }
    first_stage<R>(a);
}

// A stage eight columns at a time (stride a multiple of 8), for processors with AVX2: per
// column the same operations as stage<R, V4>, so the same floats.
template <int R>
NIVORA_WIDE void stage_wide(const StageArgs& a) {
    stage<R, Float8>(a);
}
#endif

template <int R>
void run_stage(const StageArgs& a, bool wide) {
#if NIVORA_HAVE_FLOAT8
    // Radix 3 and 5 stages measured slower eight-wide than four-wide (too few registers).
    if constexpr (R == 4 || R == 8) {
        if (wide && a.s % 8 == 0) {
            stage_wide<R>(a);
            return;
        }
    }
#else
    (void)wide;
#endif
    if constexpr (R == 8) {
        if (a.s == 1 && a.m % 4 == 0) {
#if NIVORA_HAVE_FLOAT8
            if (wide) {
                first_stage_wide<R>(a);
                return;
            }
#endif
            first_stage<R>(a);
            return;
        }
    }
    if (a.s % 4 == 0) stage<R, V4>(a);
    else stage<R, float>(a);
}

}  // namespace

ComplexFft::ComplexFft(ComplexFft&& other) noexcept
    : m_(std::exchange(other.m_, 0)),
      stages_(std::move(other.stages_)),
      twiddle_re_(std::move(other.twiddle_re_)),
      twiddle_im_(std::move(other.twiddle_im_)),
      wide_(std::exchange(other.wide_, false)) {}

ComplexFft& ComplexFft::operator=(ComplexFft&& other) noexcept {
    m_ = std::exchange(other.m_, 0);
    stages_ = std::move(other.stages_);
    twiddle_re_ = std::move(other.twiddle_re_);
    twiddle_im_ = std::move(other.twiddle_im_);
    wide_ = std::exchange(other.wide_, false);
    return *this;
}

bool ComplexFft::is_supported_size(std::size_t m) {
    if (m == 0) return false;
    if (m % 3 == 0) m /= 3;
    else if (m % 5 == 0) m /= 5;
    return (m & (m - 1)) == 0;
}

bool ComplexFft::configure(std::size_t m, bool wide) {
    m_ = 0;
    wide_ = wide;
    stages_.clear();
    twiddle_re_.clear();
    twiddle_im_.clear();
    if (!is_supported_size(m)) return false;

    // Radix 8 first (so later strides are multiples of 4 and vectorise), then 4 or 2, then 3 or 5.
    // A leftover 2 turns the last 8 into 4 x 4: measured faster than a final radix-2 pass.
    std::vector<int> radices;
    std::size_t rest = m;
    int odd = 1;
    if (rest % 3 == 0) odd = 3;
    if (rest % 5 == 0) odd = 5;
    rest /= static_cast<std::size_t>(odd);
    try {
        while (rest % 8 == 0) {
            radices.push_back(8);
            rest /= 8;
        }
        if (rest == 2 && !radices.empty()) {
            radices.back() = 4;
            radices.push_back(4);
        } else if (rest > 1) {
            radices.push_back(static_cast<int>(rest));
        }
        if (odd != 1) radices.push_back(odd);

        std::size_t span = m;
        std::size_t stride = 1;
        std::size_t twiddles = 0;
        for (int radix : radices) {
            stages_.push_back({radix, span, stride, twiddles});
            twiddles += static_cast<std::size_t>(radix - 1) * (span / static_cast<std::size_t>(radix));
            stride *= static_cast<std::size_t>(radix);
            span /= static_cast<std::size_t>(radix);
        }
        twiddle_re_.resize(twiddles);
        twiddle_im_.resize(twiddles);
    } catch (const std::bad_alloc&) {
        stages_.clear();
        twiddle_re_.clear();
        twiddle_im_.clear();
        return false;
    }

    for (const Stage& st : stages_) {
        const std::size_t radix = static_cast<std::size_t>(st.radix);
        const std::size_t sub = st.span / radix;
        for (std::size_t j = 1; j < radix; ++j) {
            for (std::size_t p = 0; p < sub; ++p) {
                const double angle = 2.0 * std::numbers::pi * static_cast<double>(j * p) / static_cast<double>(st.span);
                twiddle_re_[st.twiddles + (j - 1) * sub + p] = static_cast<float>(std::cos(angle));
                twiddle_im_[st.twiddles + (j - 1) * sub + p] = static_cast<float>(-std::sin(angle));
            }
        }
    }
    m_ = m;
    return true;
}

SplitComplex ComplexFft::forward(SplitComplex data, SplitComplex work) const {
    SplitComplex from = data;
    SplitComplex to = work;
    for (const Stage& st : stages_) {
        const StageArgs args{from.re,
                             from.im,
                             to.re,
                             to.im,
                             twiddle_re_.data() + st.twiddles,
                             twiddle_im_.data() + st.twiddles,
                             st.span / static_cast<std::size_t>(st.radix),
                             st.stride};
        switch (st.radix) {
            case 2: run_stage<2>(args, wide_); break;
            case 3: run_stage<3>(args, wide_); break;
            case 4: run_stage<4>(args, wide_); break;
            case 8: run_stage<8>(args, wide_); break;
            default: run_stage<5>(args, wide_); break;
        }
        std::swap(from, to);
    }
    return from;
}

}  // namespace nivora::engine
