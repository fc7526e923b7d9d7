// process_frame one sample frame at a time at 48 kHz stereo, as the audio thread drives it.
// items_per_second is samples per second; realtime_factor is that divided by 48000.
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
    bool editor_open() const override { return false; }
};

// range(0): Density in percent.
void BM_ProcessFrame(benchmark::State& state) {
    ParamSamples params = default_param_samples();
    params[param_slot::density].value = static_cast<double>(state.range(0)) / 100.0;
    auto made = EngineProcessor::create(rate, 1, params, 1);
    if (!made.ok()) {
        state.SkipWithError("engine creation failed");
        return;
    }
    EngineProcessor& processor = made.value();

    // Two seconds of noise, looped; the first second warms the tail up.
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> d(-0.5f, 0.5f);
    std::vector<float> input(2 * 96000);
    for (float& x : input)
        x = d(rng);
    Flags flags;
    float out[2] = {0.0f, 0.0f};
    std::size_t at = 0;
    const auto step = [&] {
        const float in[2] = {input[at], input[at + 1]};
        at = (at + 2) % input.size();
        (void)processor.process_frame(in, out, params, {}, flags, nullptr);
    };
    for (int i = 0; i < 48000; ++i)
        step();

    for (auto _ : state) {
        step();
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["realtime_factor"] = benchmark::Counter(
        static_cast<double>(state.iterations()) / rate, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ProcessFrame)->Arg(100)->Arg(50)->ArgName("density_pct");

} // namespace

BENCHMARK_MAIN();
