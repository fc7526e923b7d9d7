// What the editor's spectrum request costs the main thread: one full frame (the band count at
// 48 kHz) taken from the stream and written as the editor's JSON, dB conversion included.
#include "shell/spectrum/spectrum_stream.h"

#include <benchmark/benchmark.h>
#include <clap/all.h>

#include <cmath>
#include <random>

namespace {

constexpr std::uint32_t kBands = 869;

void fill(nivora::product::SpectrumFrame& frame, std::mt19937& rng) {
    std::uniform_real_distribution<float> level(0.0f, 1e-2f);
    for (std::uint32_t k = 0; k < kBands; ++k) {
        frame.hz[k] = 20.0f * std::pow(1000.0f, static_cast<float>(k) / kBands);
        frame.target[k] = level(rng);
        frame.left[k] = level(rng);
        frame.right[k] = level(rng);
        frame.shimmer[k] = k % 7 == 0 ? 0.0f : level(rng);
    }
}

void BM_SpectrumFrameJson(benchmark::State& state) {
    nivora::product::SpectrumFrame frame;
    frame.resize_for(kBands);
    std::mt19937 rng(1);
    fill(frame, rng);
    for (auto _ : state) {
        std::string json = nivora::shell::spectrum_frame_json(frame);
        benchmark::DoNotOptimize(json.data());
    }
}
BENCHMARK(BM_SpectrumFrameJson);

// The whole route's work: a frame queued by the audio side, then taken and served.
void BM_SpectrumRouteTakeLatest(benchmark::State& state) {
    auto stream = nivora::shell::SpectrumStream::create();
    auto sender = stream->take_sender(kBands);
    std::mt19937 rng(2);
    for (auto _ : state) {
        state.PauseTiming();
        nivora::product::SpectrumFrame* frame = sender->take_free_frame();
        if (frame != nullptr) {
            fill(*frame, rng);
            sender->send_frame(frame);
        }
        state.ResumeTiming();
        std::string json = stream->take_latest_json();
        benchmark::DoNotOptimize(json.data());
    }
    stream->give_back_sender(std::move(*sender));
}
BENCHMARK(BM_SpectrumRouteTakeLatest);

} // namespace

BENCHMARK_MAIN();
