// process_frame one sample frame at a time at 48 kHz stereo, as the audio thread drives it.
// items_per_second is samples per second; realtime_factor is that divided by 48000.
#include "product/engine/engine_param_mapping.h"
#include "product/engine/engine_processor.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <random>
#include <vector>

namespace {

using namespace nivora::product;

constexpr double rate = 48000.0;

struct Flags final : FrameFlags {
    bool take_reset_request() override { return false; }
    bool editor_open() const override { return open; }
    bool open = false;
};

// One frame that goes straight back to the pool, as if the main thread read it at once.
struct Sink final : SpectrumFrameSink {
    SpectrumFrame* take_free_frame() override { return &frame; }
    void send_frame(SpectrumFrame*) override { ++sent; }
    void return_frame(SpectrumFrame*) override {}
    SpectrumFrame frame;
    std::int64_t sent = 0;
};

// Two seconds of stereo noise, interleaved.
std::vector<float> noise() {
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> d(-0.5f, 0.5f);
    std::vector<float> input(2 * 96000);
    for (float& x : input)
        x = d(rng);
    return input;
}

void report(benchmark::State& state) {
    state.SetItemsProcessed(state.iterations());
    state.counters["realtime_factor"] = benchmark::Counter(
        static_cast<double>(state.iterations()) / rate, benchmark::Counter::kIsRate);
}

// range(0): Density in percent; range(1): 1 = editor open (spectra computed and handed out).
void BM_ProcessFrame(benchmark::State& state) {
    ParamSamples params = default_param_samples();
    params[param_slot::density].value = static_cast<double>(state.range(0)) / 100.0;
    auto made = EngineProcessor::create(rate, 1, params, 1);
    if (!made.ok()) {
        state.SkipWithError("engine creation failed");
        return;
    }
    EngineProcessor& processor = made.value();
    Flags flags;
    flags.open = state.range(1) != 0;
    Sink sink;
    sink.frame.resize_for(processor.band_count());

    const std::vector<float> input = noise();
    float out[2] = {0.0f, 0.0f};
    std::size_t at = 0;
    const auto step = [&] {
        const float in[2] = {input[at], input[at + 1]};
        at = (at + 2) % input.size();
        (void)processor.process_frame(in, out, params, {}, flags, &sink);
    };
    for (int i = 0; i < 48000; ++i)
        step(); // one second to build the tail up

    for (auto _ : state) {
        step();
        benchmark::DoNotOptimize(out);
    }
    report(state);
}
BENCHMARK(BM_ProcessFrame)
    ->ArgNames({"density_pct", "editor"})
    ->Args({100, 0})
    ->Args({50, 0})
    ->Args({100, 1});

// process_run over stretches of 256 frames, the way the audio processor drives the engine between
// events. range(0): Density in percent; range(1): 1 = editor open (every hop's spectrum computed
// and handed to the sink). The editor's share is the difference between the two.
void BM_ProcessRun(benchmark::State& state) {
    constexpr std::uint32_t stretch = 256;
    ParamSamples params = default_param_samples();
    params[param_slot::density].value = static_cast<double>(state.range(0)) / 100.0;
    auto made = EngineProcessor::create(rate, stretch, params, 1);
    if (!made.ok()) {
        state.SkipWithError("engine creation failed");
        return;
    }
    EngineProcessor& processor = made.value();
    Flags flags;
    flags.open = state.range(1) != 0;
    Sink sink;
    sink.frame.resize_for(processor.band_count());

    // Two seconds of noise as two channels.
    const std::vector<float> input = noise();
    const std::vector<float> left(input.begin(), input.begin() + 96000);
    const std::vector<float> right(input.begin() + 96000, input.end());
    std::vector<float> out_left(stretch), out_right(stretch);
    std::uint32_t at = 0;
    const auto step = [&] {
        if (at + stretch > left.size()) at = 0;
        // The input buffers start at the stretch, so frame index 0 addresses both sides.
        const float* in[2] = {left.data() + at, right.data() + at};
        float* out[2] = {out_left.data(), out_right.data()};
        (void)processor.process_run(in, 2, out, 2, 0, stretch, params, {}, flags, &sink);
        at += stretch;
    };
    for (int i = 0; i < 48000 / static_cast<int>(stretch); ++i)
        step(); // one second to build the tail up

    for (auto _ : state) {
        step();
        benchmark::DoNotOptimize(out_left.data());
    }
    state.SetItemsProcessed(state.iterations() * stretch);
    state.counters["realtime_factor"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * stretch / rate, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ProcessRun)
    ->ArgNames({"density_pct", "editor"})
    ->Args({100, 0})
    ->Args({100, 1})
    ->Args({50, 0})
    ->Args({50, 1});

// The engine's own per-frame entry under the same load: the difference to BM_ProcessFrame is
// what the frame step adds (flags, mixing, spectrum hand-off).
void BM_EngineProcessSample(benchmark::State& state) {
    ParamSamples params = default_param_samples();
    params[param_slot::density].value = static_cast<double>(state.range(0)) / 100.0;
    auto made = EngineHandle::create(rate, 1, 1);
    if (!made.ok() || !made.value().apply_params_without_ramp(map_engine_params(params)).ok()) {
        state.SkipWithError("engine creation failed");
        return;
    }
    EngineHandle& handle = made.value();
    const std::vector<float> input = noise();
    float out[2] = {0.0f, 0.0f};
    std::size_t at = 0;
    const auto step = [&] {
        (void)handle.process_sample(input[at], input[at + 1], out[0], out[1]);
        at = (at + 2) % input.size();
    };
    for (int i = 0; i < 48000; ++i)
        step();

    for (auto _ : state) {
        step();
        benchmark::DoNotOptimize(out);
    }
    report(state);
}
BENCHMARK(BM_EngineProcessSample)->ArgName("density_pct")->Arg(100)->Arg(50);

} // namespace

BENCHMARK_MAIN();
