/*
 * Checks RealFft, a real-to-complex FFT, against a direct O(N²) DFT in double precision, and
 * against FFTW single precision when that library is built in. The forward transform writes N/2
 * packed complex values: entry 0 carries the DC term in its real part and the Nyquist term in its
 * imaginary part, and unpack and reference_inverse both read that layout. The inverse applies no
 * 1/N, so a round trip returns N times the input. A replacement global operator new counts every
 * heap allocation, letting one test show that forward and inverse allocate nothing once configure
 * has run. Other tests cover which sizes configure accepts, that a failed or moved-from object
 * reports size 0, and that the eight-column stages match the four-column ones bit for bit.
 */
#include "engine/fft/real_fft.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <cstring>
#include <new>
#include <numbers>
#include <random>
#include <utility>
#include <vector>

#if NIVORA_HAVE_FFTW3F
#include <fftw3.h>
#endif

// Counts heap allocations so the tests can prove the transforms never allocate.
namespace {
// Only the count matters, never ordering with other memory, so relaxed atomics are enough. It
// counts every operator new in the process, including allocations made by gtest and the standard
// library.
std::atomic<long> g_allocations{0};
}

// GCC cannot see that these replacements pair malloc with free.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may legitimately return null. Asking for at least one byte means a null result can
    // only be real exhaustion, which a replaceable operator new must report by throwing bad_alloc.
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
// Both the unsized and the sized delete must go to free, because the new above takes its memory
// from malloc.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

using nivora::engine::RealFft;
using cf = std::complex<float>;
using cd = std::complex<double>;

// Every entry is an even size from 4 to 5120 whose odd part is 1, 3 or 5. This exercises each
// radix mix while keeping the O(N²) reference quick.
constexpr std::size_t kSizes[] = {4,   6,   8,   10,  12,   16,   20,   24,   32,   40,   48,   80,   96,  160,
                                  192, 320, 512, 640, 768,  1024, 1280, 1536, 2048, 2560, 3072, 4096, 5120};

// Fixed seeds make a failure reproduce exactly. Values lie in [-1, 1).
std::vector<float> noise(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    std::vector<float> v(n);
    for (auto& x : v) x = d(rng);
    return v;
}

// Full spectrum X[0..N/2] in double precision, straight from the definition.
std::vector<cd> reference_forward(const std::vector<float>& x) {
    const std::size_t n = x.size();
    std::vector<cd> X(n / 2 + 1);
    for (std::size_t k = 0; k <= n / 2; ++k) {
        cd acc = 0.0;
        for (std::size_t j = 0; j < n; ++j) {
            // Reducing k·j modulo n before scaling keeps the angle within one turn, so cos and sin
            // never see large arguments. For n=5120, k=2560, j=5119: k·j = 13104640, which reduces
            // to 2560, giving an angle of −π.
            const double a = -2.0 * std::numbers::pi * static_cast<double>((k * j) % n) / static_cast<double>(n);
            acc += static_cast<double>(x[j]) * cd(std::cos(a), std::sin(a));
        }
        X[k] = acc;
    }
    return X;
}

// Expands the packed layout into the full N/2+1 bins. X[0] comes from entry 0's real part, X[N/2]
// from its imaginary part, and the rest are copied. For n=4, the entries {a+bi, c+di} become X =
// {a, c+di, b}.
std::vector<cd> unpack(const std::vector<cf>& p) {
    const std::size_t h = p.size();
    std::vector<cd> X(h + 1);
    X[0] = p[0].real();
    X[h] = p[0].imag();
    for (std::size_t k = 1; k < h; ++k) X[k] = cd(p[k].real(), p[k].imag());
    return X;
}

// Builds the inverse from the definition for a Hermitian spectrum, without 1/N, which matches
// RealFft. DC and Nyquist appear once each, while every inner bin appears twice through 2·Re(X
// e^{ia}).
std::vector<double> reference_inverse(const std::vector<cf>& p) {
    const std::size_t n = p.size() * 2;
    std::vector<double> x(n);
    for (std::size_t j = 0; j < n; ++j) {
        // (j & 1) supplies cos(πj) = (−1)^j, the Nyquist basis at sample j.
        double acc = p[0].real() + ((j & 1) ? -1.0 : 1.0) * p[0].imag();
        for (std::size_t k = 1; k < n / 2; ++k) {
            const double a = 2.0 * std::numbers::pi * static_cast<double>((k * j) % n) / static_cast<double>(n);
            acc += 2.0 * (p[k].real() * std::cos(a) - p[k].imag() * std::sin(a));
        }
        x[j] = acc;
    }
    return x;
}

// Relative L2 error plus the worst single-entry error relative to the RMS entry: a float FFT
// stays near 1e-7; a wrong twiddle or a misplaced bin is off by order 1.
struct Error {
    double rel_l2;
    double rel_max;
};

// got and want may hold float, double or complex values; each element is widened to complex
// double. Only want.size() entries are read from got. The reference must be nonzero, because both
// ratios divide by its energy.
template <class A, class B>
Error compare(const A& got, const B& want) {
    double err2 = 0.0, ref2 = 0.0, max_err = 0.0;
    for (std::size_t i = 0; i < want.size(); ++i) {
        const double e = std::abs(cd(got[i]) - cd(want[i]));
        err2 += e * e;
        ref2 += std::norm(cd(want[i]));
        max_err = std::max(max_err, e);
    }
    const double rms = std::sqrt(ref2 / static_cast<double>(want.size()));
    return {std::sqrt(err2 / ref2), max_err / rms};
}

constexpr double kMaxRelL2 = 2e-6;
constexpr double kMaxRelEntry = 2e-5;

TEST(RealFft, SupportedSizes) {
    // The accepted sizes here are exactly the even sizes from 4 to 2^20 whose odd part is 1, 3 or
    // 5. For example, 30 = 2·15 is rejected, 3·2^18 = 786432 is accepted, and 3·2^19 exceeds 2^20
    // and is rejected.
    const std::pair<std::size_t, bool> cases[] = {
        {0, false},       {1, false},         {2, false},          {3, false},        {4, true},
        {5, false},       {6, true},          {7, false},          {9, false},        {10, true},
        {12, true},       {14, false},        {15, false},         {18, false},       {25, false},
        {30, false},      {36, false},        {45, false},         {100, false},      {640, true},
        {1000, false},    {1024, true},       {1280, true},        {3072, true},      {5120, true},
        {1u << 20, true}, {(1u << 20) + 1, false}, {1u << 21, false}, {3u << 18, true}, {3u << 19, false},
        {5u << 17, true}, {5u << 18, false},
    };
    for (const auto& [n, ok] : cases) {
        EXPECT_EQ(RealFft::is_supported_size(n), ok) << "n=" << n;
        RealFft fft;
        EXPECT_EQ(fft.configure(n), ok) << "n=" << n;
        // After a rejected size the object reports 0, not the requested n.
        EXPECT_EQ(fft.size(), ok ? n : 0u) << "n=" << n;
    }
}

TEST(RealFft, FailedConfigureClearsPreviousSize) {
    RealFft fft;
    ASSERT_TRUE(fft.configure(64));
    // 63 is odd and so rejected. The size must then drop to 0 instead of keeping the earlier 64.
    EXPECT_FALSE(fft.configure(63));
    EXPECT_EQ(fft.size(), 0u);
}

TEST(RealFft, ForwardMatchesDefinition) {
    for (std::size_t n : kSizes) {
        RealFft fft;
        ASSERT_TRUE(fft.configure(n));
        const auto x = noise(n, static_cast<unsigned>(n));
        // NaN prefill: an entry that forward leaves unwritten carries NaN into the error, and
        // since NaN < bound is false, both checks fail.
        std::vector<cf> spectrum(n / 2, cf(NAN, NAN));
        fft.forward(x.data(), spectrum.data());
        const Error e = compare(unpack(spectrum), reference_forward(x));
        EXPECT_LT(e.rel_l2, kMaxRelL2) << "n=" << n;
        EXPECT_LT(e.rel_max, kMaxRelEntry) << "n=" << n;
    }
}

// Eight columns at a time (for processors with AVX2) must give exactly the floats of four.
TEST(RealFft, WideStagesGiveTheSameFloats) {
    // __builtin_cpu_supports asks the running processor, not the build target.
    if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "no AVX2 here";
    for (std::size_t n : kSizes) {
        RealFft narrow, wide;
        ASSERT_TRUE(narrow.configure(n, false));
        ASSERT_TRUE(wide.configure(n, true));
        const auto x = noise(n, static_cast<unsigned>(n) + 1);
        std::vector<cf> a(n / 2), b(n / 2);
        narrow.forward(x.data(), a.data());
        wide.forward(x.data(), b.data());
        // memcmp compares bytes, so any differing bit fails, not just a difference beyond some
        // tolerance.
        ASSERT_EQ(0, std::memcmp(a.data(), b.data(), a.size() * sizeof(cf))) << "forward n=" << n;
        std::vector<float> ya(n), yb(n);
        narrow.inverse(a.data(), ya.data());
        // Both inverses take the same spectrum a, so any mismatch comes from the inverse alone.
        wide.inverse(a.data(), yb.data());
        ASSERT_EQ(0, std::memcmp(ya.data(), yb.data(), n * sizeof(float))) << "inverse n=" << n;
    }
}

TEST(RealFft, InverseMatchesDefinition) {
    for (std::size_t n : kSizes) {
        RealFft fft;
        ASSERT_TRUE(fft.configure(n));
        // An arbitrary packed spectrum, not necessarily the transform of anything smooth.
        const auto raw = noise(n, static_cast<unsigned>(n) + 7);
        std::vector<cf> spectrum(n / 2);
        // Entry 0's imaginary part becomes an arbitrary Nyquist value here, exercising the packed
        // slot too.
        for (std::size_t k = 0; k < n / 2; ++k) spectrum[k] = cf(raw[2 * k], raw[2 * k + 1]);
        std::vector<float> x(n, NAN);
        fft.inverse(spectrum.data(), x.data());
        const Error e = compare(x, reference_inverse(spectrum));
        EXPECT_LT(e.rel_l2, kMaxRelL2) << "n=" << n;
        EXPECT_LT(e.rel_max, kMaxRelEntry) << "n=" << n;
    }
}

TEST(RealFft, RoundTripScalesByN) {
    for (std::size_t n : kSizes) {
        RealFft fft;
        ASSERT_TRUE(fft.configure(n));
        const auto x = noise(n, static_cast<unsigned>(n) + 13);
        std::vector<cf> spectrum(n / 2);
        std::vector<float> y(n);
        fft.forward(x.data(), spectrum.data());
        fft.inverse(spectrum.data(), y.data());
        std::vector<double> want(n);
        // The unnormalised round trip should give N·x[j].
        for (std::size_t j = 0; j < n; ++j) want[j] = static_cast<double>(x[j]) * static_cast<double>(n);
        const Error e = compare(y, want);
        EXPECT_LT(e.rel_l2, kMaxRelL2) << "n=" << n;
        EXPECT_LT(e.rel_max, kMaxRelEntry) << "n=" << n;
    }
}

// The packed entry 0 is the easiest place to swap or drop a value: check it exactly.
TEST(RealFft, PackedDcAndNyquist) {
    for (std::size_t n : {4u, 12u, 20u, 640u, 1024u}) {
        RealFft fft;
        ASSERT_TRUE(fft.configure(n));
        std::vector<float> x(n);
        std::vector<cf> spectrum(n / 2);
        // The samples alternate 1.5 and 0.5. Their sum is N (DC) and their alternating sum is
        // N/2·1.5 − N/2·0.5 = N/2 (Nyquist), so entry 0 should read (N, N/2) and every other bin
        // near 0.
        for (std::size_t j = 0; j < n; ++j) x[j] = 1.0f + ((j & 1) ? -0.5f : 0.5f);  // DC 1, Nyquist 0.5
        fft.forward(x.data(), spectrum.data());
        EXPECT_NEAR(spectrum[0].real(), static_cast<float>(n), 1e-4 * n) << "n=" << n;
        EXPECT_NEAR(spectrum[0].imag(), 0.5f * static_cast<float>(n), 1e-4 * n) << "n=" << n;
        for (std::size_t k = 1; k < n / 2; ++k) EXPECT_LT(std::abs(spectrum[k]), 1e-4 * n) << "n=" << n << " k=" << k;

        std::fill(spectrum.begin(), spectrum.end(), cf(0.0f, 0.0f));
        // With DC 2 and Nyquist 3, the inverse gives 2 + 3 = 5 on even samples and 2 − 3 = −1 on
        // odd ones, for every n, since these two terms carry no factor 2.
        spectrum[0] = cf(2.0f, 3.0f);
        fft.inverse(spectrum.data(), x.data());
        for (std::size_t j = 0; j < n; ++j) EXPECT_NEAR(x[j], (j & 1) ? -1.0f : 5.0f, 1e-5) << "n=" << n;
    }
}

// A single bin k in the packed input gives 2|X| cos(2πkn/N + arg X) exactly as the inverse defines.
TEST(RealFft, InverseSingleBinIsCosine) {
    const std::size_t n = 640;
    RealFft fft;
    ASSERT_TRUE(fft.configure(n));
    for (std::size_t k : {1u, 3u, 5u, 160u, 319u}) {
        std::vector<cf> spectrum(n / 2, cf(0.0f, 0.0f));
        // 2·Re((0.25 − 0.5i)e^{ia}) = 2(0.25 cos a + 0.5 sin a). For n=640, k=160 is a quarter of
        // the sample rate and 319 is the last inner bin.
        spectrum[k] = cf(0.25f, -0.5f);
        std::vector<float> x(n);
        fft.inverse(spectrum.data(), x.data());
        for (std::size_t j = 0; j < n; ++j) {
            const double a = 2.0 * std::numbers::pi * static_cast<double>((k * j) % n) / static_cast<double>(n);
            EXPECT_NEAR(x[j], 2.0 * (0.25 * std::cos(a) + 0.5 * std::sin(a)), 1e-5) << "k=" << k << " j=" << j;
        }
    }
}

TEST(RealFft, TransformsDoNotAllocate) {
    for (std::size_t n : {8u, 640u, 1024u, 3072u}) {
        RealFft fft;
        ASSERT_TRUE(fft.configure(n));
        const auto x = noise(n, 5);
        std::vector<cf> spectrum(n / 2);
        std::vector<float> y(n);
        // The baseline is read after every buffer exists, so only the two transform calls are
        // counted, not configure or setup.
        const long before = g_allocations.load(std::memory_order_relaxed);
        fft.forward(x.data(), spectrum.data());
        fft.inverse(spectrum.data(), y.data());
        EXPECT_EQ(g_allocations.load(std::memory_order_relaxed), before) << "n=" << n;
    }
}

TEST(RealFft, ReconfigureAndMoveKeepWorking) {
    RealFft fft;
    ASSERT_TRUE(fft.configure(1024));
    ASSERT_TRUE(fft.configure(80));  // smaller, different radix: tables must be rebuilt, not reused
    // Move construction must carry the 80-point tables over and leave the source reporting 0.
    RealFft moved(std::move(fft));
    ASSERT_EQ(moved.size(), 80u);
    EXPECT_EQ(fft.size(), 0u);  // NOLINT(bugprone-use-after-move): moved-from must say it is unusable
    RealFft assigned;
    ASSERT_TRUE(assigned.configure(4096));
    // Move assignment over an object already configured for 4096 must leave it transforming at 80,
    // which the check against the direct DFT below confirms.
    assigned = std::move(moved);
    EXPECT_EQ(moved.size(), 0u);  // NOLINT(bugprone-use-after-move)
    ASSERT_EQ(assigned.size(), 80u);
    const auto x = noise(80, 3);
    std::vector<cf> spectrum(40);
    assigned.forward(x.data(), spectrum.data());
    const Error e = compare(unpack(spectrum), reference_forward(x));
    EXPECT_LT(e.rel_l2, kMaxRelL2);
}

#if NIVORA_HAVE_FFTW3F
// FFTW single precision as an independent oracle, including sizes too large for the O(N^2) reference.
TEST(RealFft, AgreesWithFftw) {
    // These sizes reach 2^20, beyond where the direct reference is practical. 40960 = 5·2^13,
    // 49152 = 3·2^14 and 786432 = 3·2^18 cover the mixed radices at large sizes.
    for (std::size_t n : {32u, 192u, 640u, 1024u, 1280u, 3072u, 4096u, 5120u, 40960u, 49152u, 65536u, 786432u, 1048576u}) {
        RealFft fft;
        ASSERT_TRUE(fft.configure(n));
        auto x = noise(n, static_cast<unsigned>(n) + 1);
        // FFTW works on its own copy, so x reaches RealFft unchanged whatever FFTW does with its
        // input.
        std::vector<float> in = x;
        // FFTW's r2c writes all N/2+1 bins unpacked, the same layout unpack produces.
        // std::complex<float> and fftwf_complex share the two-float layout that makes the
        // reinterpret_cast work.
        std::vector<cf> out(n / 2 + 1);
        fftwf_plan plan = fftwf_plan_dft_r2c_1d(static_cast<int>(n), in.data(),
                                                reinterpret_cast<fftwf_complex*>(out.data()), FFTW_ESTIMATE);
        ASSERT_NE(plan, nullptr);
        fftwf_execute(plan);
        fftwf_destroy_plan(plan);
        std::vector<cd> want(out.begin(), out.end());

        std::vector<cf> spectrum(n / 2);
        fft.forward(x.data(), spectrum.data());
        const Error e = compare(unpack(spectrum), want);
        EXPECT_LT(e.rel_l2, 4e-6) << "n=" << n;  // both sides carry float error

        std::vector<float> y(n);
        fft.inverse(spectrum.data(), y.data());
        std::vector<double> scaled(n);
        for (std::size_t j = 0; j < n; ++j) scaled[j] = static_cast<double>(x[j]) * static_cast<double>(n);
        EXPECT_LT(compare(y, scaled).rel_l2, 4e-6) << "n=" << n;
    }
}
#endif

}  // namespace
