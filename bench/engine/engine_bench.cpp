// Engine costs at 48 kHz stereo: one hop on its own, and NivoraEngine::process per sample and in
// blocks of 256. The "realtime" counter is seconds of audio processed per second.
#include "engine/band_bank.h"
#include "engine/band_tracker.h"
#include "engine/denormal_guard.h"
#include "engine/frame_transform.h"
#include "engine/nivora_engine.h"
#include "engine/sparkle_generator.h"
#include "engine/vector_width.h"

#include <benchmark/benchmark.h>
#include <random>
#include <vector>

namespace {

using namespace nivora::engine;

// Every benchmark in this file runs at this rate, and both realtime counters divide processed
// frames by it.
constexpr double kRate = 48000.0;

// Uniform noise in [-0.5, 0.5) from a fixed seed, so each run feeds identical input.
std::vector<float> noise(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-0.5f, 0.5f);
    std::vector<float> v(n);
    for (float& x : v)
        x = dist(rng);
    return v;
}

EngineParams params(double density) {
    EngineParams p;
    p.mix = 1.0f;
    p.decay = 3.0f;
    p.damping = 0.44f;
    p.sparkle_decay = 0.0f;
    p.sparkle_density = static_cast<float>(density);
    return p;
}

// The hop as NivoraEngine runs it, from its parts: 2 forward FFTs, band tracking, sparkles with
// resynthesis, 2 inverse FFTs with overlap-add.
void BM_Hop(benchmark::State& state) {
    // The argument is a percentage: 100 gives density 1.0 and 50 gives 0.5.
    const double density = static_cast<double>(state.range(0)) / 100.0;
    FrameTransform transform;
    transform.configure(kRate, 2);
    BandBank bank;
    bank.build(kRate, transform.block_length(), transform.fft_size(), transform.hop());
    BandTracker tracker;
    tracker.configure(2, bank.size());
    SparkleGenerator sparkles(1u);
    sparkles.configure(bank, 2, kRate, transform.fft_size());
    SparkleSettings settings;
    settings.sparkle_decay = 0.0;
    settings.sparkle_density = density;
    // Sixty-four hops of noise, replayed in a cycle by hop_index so that input keeps changing
    // without being regenerated.
    const std::vector<float> input = noise(transform.hop() * 64, 2);
    // Both pointer arrays point into the transform's own spectrum buffers. The tracker reads what
    // analyse wrote, and the sparkle step writes into the same bins that synthesise then turns
    // back into audio.
    std::complex<float>* spectra[2] = {transform.spectrum(0).data(), transform.spectrum(1).data()};
    const std::complex<float>* analysed[2] = {spectra[0], spectra[1]};
    // Held for the whole function, so the timed loop runs under whatever floating-point mode the
    // guard sets while it lives.
    const DenormalGuard guard;
    std::size_t hop_index = 0;
    for (auto _ : state) {
        // hop_index % 64 keeps the offset within the 64 hops of input, from 0 to 63 hops.
        const float* x = input.data() + (hop_index++ % 64) * transform.hop();
        for (std::uint32_t c = 0; c < 2; ++c)
            transform.write_input(c, x, transform.hop());
        // Both channels have been written before the transform advances one hop on each side, and
        // only then is the spectrum analysed.
        transform.advance_input(transform.hop());
        transform.advance_output(transform.hop());
        for (std::uint32_t c = 0; c < 2; ++c)
            transform.analyse(c);
        tracker.track(bank, analysed, 3.0, 0.44);
        sparkles.step(bank, tracker, settings, spectra);
        for (std::uint32_t c = 0; c < 2; ++c)
            transform.synthesise(c);
        benchmark::ClobberMemory();
    }
    // Iterations times hop length is the number of frames processed; dividing by the rate gives
    // seconds of audio, and kIsRate divides that again by elapsed time.
    state.counters["realtime"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * transform.hop() / kRate,
                           benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Hop)->Arg(100)->Arg(50);

// process() in blocks of state.range(1) samples; 1 means process_sample() per frame.
// state.range(2) 0 keeps the band loops four bands wide even where eight are available.
void BM_Process(benchmark::State& state) {
    const double density = static_cast<double>(state.range(0)) / 100.0;
    const auto block = static_cast<std::uint32_t>(state.range(1));
    // The flag is set only around the configure call and is put back to true right after it, so
    // the engine built here sees the narrow setting and later benchmark runs start with it
    // enabled.
    set_wide_vectors_enabled(state.range(2) != 0);
    NivoraEngine engine(1u);
    engine.configure(kRate, 256);
    set_wide_vectors_enabled(true);
    engine.apply_params_without_ramp(params(density));
    // One second per channel, with different seeds so the two channels differ.
    const std::size_t length = 48000;
    const std::vector<float> left = noise(length, 3), right = noise(length, 4);
    std::vector<float> out_left(256), out_right(256);
    std::size_t pos = 0;
    // Each iteration covers 256 frames whatever the block size, so results per iteration compare
    // across block sizes.
    constexpr std::uint32_t kPerIteration = 256;
    for (auto _ : state) {
        if (block == 1) {
            for (std::uint32_t i = 0; i < kPerIteration; ++i) {
                engine.process_sample(left[pos + i], right[pos + i], out_left[i], out_right[i]);
            }
        } else {
            // block must divide 256 for the subspans to stay within the 256-frame output buffers;
            // the registered runs only use 256.
            for (std::uint32_t i = 0; i < kPerIteration; i += block) {
                engine.process(std::span(left).subspan(pos + i, block),
                               std::span(right).subspan(pos + i, block),
                               std::span(out_left).subspan(i, block),
                               std::span(out_right).subspan(i, block), block);
            }
        }
        benchmark::DoNotOptimize(out_left.data());
        pos += kPerIteration;
        // pos steps by 256 and resets before it would overrun: 186 × 256 = 47616 is the last start
        // used, and the samples from 47872 to 48000 are never read.
        if (pos + kPerIteration > length) pos = 0;
    }
    state.counters["realtime"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kPerIteration / kRate,
                           benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Process)
    ->ArgNames({"density%", "block", "wide"})
    ->Args({100, 1, 1})
    ->Args({50, 1, 1})
    ->Args({100, 256, 1})
    ->Args({50, 256, 1})
    ->Args({100, 256, 0});

} // namespace

BENCHMARK_MAIN();
