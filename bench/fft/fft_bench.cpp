/*
 * Times a forward transform followed by an inverse transform on the engine's own real FFT, at
 * sizes 640, 1024 and 2048, in both its narrow and its AVX2-wide form. When FFTW single precision
 * is available, it times the same round trip through FFTW plans as well. Each iteration counts as
 * one item.
 */
#include "engine/fft/real_fft.h"

#include <benchmark/benchmark.h>

#include <complex>
#include <random>
#include <vector>

#if NIVORA_HAVE_FFTW3F
#include <fftw3.h>
#endif

namespace {

std::vector<float> noise(std::size_t n) {
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    std::vector<float> v(n);
    for (auto& x : v) x = d(rng);
    return v;
}

// One forward and one inverse transform per iteration; the 1/N keeps the data bounded.
// Args: size, and 1 for the eight-wide stages the engine uses where the CPU has AVX2.
void BM_RealFft_ForwardInverse(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const bool wide = state.range(1) != 0;
    // __builtin_cpu_supports checks the running CPU, so on machines without AVX2 the wide cases
    // are skipped rather than crashing.
    if (wide && !__builtin_cpu_supports("avx2")) {
        state.SkipWithError("no AVX2 here");
        return;
    }
    nivora::engine::RealFft fft;
    if (!fft.configure(n, wide)) {
        state.SkipWithError("unsupported size");
        return;
    }
    std::vector<float> time = noise(n);
    // RealFft takes n/2 complex bins, while the FFTW version below takes n/2 + 1.
    std::vector<std::complex<float>> spectrum(n / 2);
    const float scale = 1.0f / static_cast<float>(n);
    for (auto _ : state) {
        fft.forward(time.data(), spectrum.data());
        fft.inverse(spectrum.data(), time.data());
        time[0] *= scale;
        benchmark::DoNotOptimize(time.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RealFft_ForwardInverse)
    ->ArgNames({"n", "wide"})
    ->ArgsProduct({{640, 1024, 2048}, {0, 1}});

#if NIVORA_HAVE_FFTW3F
void BM_Fftw_ForwardInverse(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    float* time = fftwf_alloc_real(static_cast<std::size_t>(n));
    fftwf_complex* spectrum = fftwf_alloc_complex(static_cast<std::size_t>(n / 2 + 1));
    // FFTW_MEASURE may overwrite the arrays while it plans, so the input is filled only after both
    // plans exist.
    fftwf_plan r2c = fftwf_plan_dft_r2c_1d(n, time, spectrum, FFTW_MEASURE);
    // c2r destroys its input, as an inverse on a scratch spectrum would in practice.
    fftwf_plan c2r = fftwf_plan_dft_c2r_1d(n, spectrum, time, FFTW_MEASURE);
    const std::vector<float> init = noise(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) time[i] = init[static_cast<std::size_t>(i)];
    const float scale = 1.0f / static_cast<float>(n);
    for (auto _ : state) {
        fftwf_execute(r2c);
        fftwf_execute(c2r);
        time[0] *= scale;
        benchmark::DoNotOptimize(time);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    fftwf_destroy_plan(c2r);
    fftwf_destroy_plan(r2c);
    fftwf_free(spectrum);
    fftwf_free(time);
}
BENCHMARK(BM_Fftw_ForwardInverse)->Arg(640)->Arg(1024)->Arg(2048);
#endif

}  // namespace

BENCHMARK_MAIN();
