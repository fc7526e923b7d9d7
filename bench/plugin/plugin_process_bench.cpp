// The whole plug-in through its C ABI, the way a host runs it: 48 kHz stereo noise, several
// block sizes. Reports the realtime factor (audio seconds per CPU second); the slowest 64-frame
// blocks as a share of their duration; the cost of blocks deep in a decaying tail, where
// denormal arithmetic would show; and a block of silence after the tail as a share of a busy one.
//
// Times are CPU times of the processing thread: on a loaded machine wall time mostly measures
// the other processes. The per-block clock is read only in the worst-block benchmark, so the
// throughput figures carry no clock overhead (at one frame per block it would be a large share).
// The throughput benchmarks also read it once per batch of 3840 frames (16 hops) and report the
// fastest batch as best_realtime_x: on a shared machine the mean moves with the neighbours' load,
// while the best batch shows what the code costs on an undisturbed core.
#include "bench/plugin/clap_harness.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using namespace nivora::bench;

constexpr double sample_rate = 48000.0;

// This build's plug-in, activated for blocks of up to max_block frames; `values` (parameter id
// and value pairs) are sent with the first block.
class LoadedPlugin {
public:
    LoadedPlugin(uint32_t max_block, std::vector<std::pair<clap_id, double>> values)
        : library_(std::make_unique<ClapLibrary>(NIVORA_PLUGIN_PATH)),
          instance_(std::make_unique<ClapInstance>(*library_, sample_rate, max_block, std::move(values))) {}
    ~LoadedPlugin() {
        instance_.reset();
        library_.reset();
    }
    void process(float** in, float** out, uint32_t frames) { instance_->process(in, out, frames); }

private:
    std::unique_ptr<ClapLibrary> library_;
    std::unique_ptr<ClapInstance> instance_;
};

// One second of stereo noise at -12 dBFS, cycled.
struct Signal {
    std::vector<float> left, right, out_left, out_right;
    explicit Signal(uint32_t block) : out_left(block), out_right(block) {
        Material m = noise(48000);
        left = std::move(m.left);
        right = std::move(m.right);
    }
};

constexpr clap_id density_id = 6;
constexpr clap_id length_id = 1;

std::vector<std::pair<clap_id, double>> with_density(double density) {
    if (density == 1.0) return {};
    return {{density_id, density}};
}

void report_rate(benchmark::State& state, uint32_t block) {
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * block);
    state.counters["realtime_x"] = benchmark::Counter(static_cast<double>(block) / sample_rate,
                                                      benchmark::Counter::kIsIterationInvariantRate);
}

// The fastest batch of 3840 frames (16 hops, so every batch does the same work).
class BestBatch {
public:
    explicit BestBatch(uint32_t block) : block_(block), batch_blocks_(std::max<uint32_t>(1, 3840 / block)) {}
    void block_done() {
        if (++in_batch_ < batch_blocks_) return;
        const double now = thread_cpu_seconds();
        if (started_ >= 0.0) best_ = std::min(best_, now - started_);
        started_ = now;
        in_batch_ = 0;
    }
    void report(benchmark::State& state) const {
        if (best_ > 0.0 && best_ < 1e9) {
            state.counters["best_realtime_x"] = static_cast<double>(batch_blocks_ * block_) / sample_rate / best_;
        }
    }

private:
    uint32_t block_;
    uint32_t batch_blocks_;
    uint32_t in_batch_ = 0;
    double started_ = -1.0;
    double best_ = 1e9;
};

// Args: block size, Density in percent.
void BM_PluginProcess(benchmark::State& state) {
    const auto block = static_cast<uint32_t>(state.range(0));
    LoadedPlugin plugin(block, with_density(static_cast<double>(state.range(1)) / 100.0));
    Signal signal(block);
    BestBatch best(block);
    std::size_t position = 0;
    for (auto _ : state) {
        if (position + block > signal.left.size()) position = 0;
        float* in[2] = {signal.left.data() + position, signal.right.data() + position};
        float* out[2] = {signal.out_left.data(), signal.out_right.data()};
        plugin.process(in, out, block);
        position += block;
        best.block_done();
        benchmark::DoNotOptimize(signal.out_left.data());
    }
    report_rate(state, block);
    best.report(state);
}
BENCHMARK(BM_PluginProcess)
    ->ArgNames({"block", "density_pct"})
    ->Args({1, 100})
    ->Args({64, 100})
    ->Args({256, 100})
    ->Args({256, 50})
    ->MinTime(2.0);

// The slowest single block as a percentage of its duration, after one second of warm-up so the
// tail is built up and the instance's memory is touched. The heavy blocks are the ones that carry
// a hop (every 240 frames from activation): besides the raw maximum over all blocks, which on a
// shared virtual machine also catches time stolen from the whole machine (the thread's CPU clock
// keeps running then), the median and 99th percentile over the hop-carrying blocks are reported.
// The worst block without a hop is the control: its own work is a small fraction of a percent, so
// a maximum of several percent there is time the machine took, not time the plug-in spent.
// Args: block size, Density in percent.
void BM_PluginWorstBlock(benchmark::State& state) {
    const auto block = static_cast<uint32_t>(state.range(0));
    constexpr uint64_t hop = 240;
    LoadedPlugin plugin(block, with_density(static_cast<double>(state.range(1)) / 100.0));
    Signal signal(block);
    std::size_t position = 0;
    uint64_t frames = 0;
    const auto step = [&] {
        if (position + block > signal.left.size()) position = 0;
        float* in[2] = {signal.left.data() + position, signal.right.data() + position};
        float* out[2] = {signal.out_left.data(), signal.out_right.data()};
        plugin.process(in, out, block);
        position += block;
        frames += block;
    };
    while (frames < 48000) step();
    double worst = 0.0;
    double worst_without_hop = 0.0;
    std::vector<double> hop_blocks;
    for (auto _ : state) {
        const bool carries_hop = (frames + block) / hop > frames / hop;
        const double start = thread_cpu_seconds();
        step();
        const double took = thread_cpu_seconds() - start;
        worst = std::max(worst, took);
        if (carries_hop)
            hop_blocks.push_back(took);
        else
            worst_without_hop = std::max(worst_without_hop, took);
        benchmark::DoNotOptimize(signal.out_left.data());
    }
    const double duration = block / sample_rate;
    std::sort(hop_blocks.begin(), hop_blocks.end());
    const auto percentile = [&](double p) {
        return hop_blocks.empty() ? 0.0 : hop_blocks[static_cast<std::size_t>(p * static_cast<double>(hop_blocks.size() - 1))];
    };
    state.counters["worst_block_pct"] = 100.0 * worst / duration;
    state.counters["hop_block_median_pct"] = 100.0 * percentile(0.5) / duration;
    state.counters["hop_block_p99_pct"] = 100.0 * percentile(0.99) / duration;
    state.counters["worst_block_without_hop_pct"] = 100.0 * worst_without_hop / duration;
}
BENCHMARK(BM_PluginWorstBlock)
    ->ArgNames({"block", "density_pct"})
    ->Args({64, 100})
    ->Args({64, 50})
    ->MinTime(2.0);

// Blocks of silence from 30 s after a second of full-scale noise on: the tail decays towards
// nothing (Length at 1 s: position 0.5) or stays (Length infinite: position 1). Denormal
// arithmetic anywhere on the path would make these far slower than the noise benchmark.
// Args: Length position in percent.
void BM_PluginDecayingTail(benchmark::State& state) {
    constexpr uint32_t block = 256;
    LoadedPlugin plugin(block, {{length_id, static_cast<double>(state.range(0)) / 100.0}});
    Signal signal(block);
    std::vector<float> silence(block, 0.0f);
    std::vector<float> loud_left = signal.left, loud_right = signal.right;
    for (std::size_t i = 0; i < loud_left.size(); ++i) {
        loud_left[i] *= 4.0f; // the -12 dBFS noise at full scale
        loud_right[i] *= 4.0f;
    }
    for (uint32_t done = 0; done + block <= 48000; done += block) {
        float* in[2] = {loud_left.data() + done, loud_right.data() + done};
        float* out[2] = {signal.out_left.data(), signal.out_right.data()};
        plugin.process(in, out, block);
    }
    const auto silent_block = [&] {
        float* in[2] = {silence.data(), silence.data()};
        float* out[2] = {signal.out_left.data(), signal.out_right.data()};
        plugin.process(in, out, block);
    };
    for (uint32_t done = 0; done < 30 * 48000; done += block) silent_block();
    BestBatch best(block);
    for (auto _ : state) {
        silent_block();
        best.block_done();
        benchmark::DoNotOptimize(signal.out_left.data());
    }
    report_rate(state, block);
    best.report(state);
}
BENCHMARK(BM_PluginDecayingTail)->ArgName("length_pct")->Arg(50)->Arg(100)->MinTime(2.0);

// What a block of silence costs once the tail has died away completely (the input silent and
// every band at exact zero: Length 1 s, 30 s after a second of full-scale noise), as a share of
// a busy block (the noise benchmark's, at the defaults). Two instances, timed in turns of 64
// blocks of 256 frames each, so the machine's load falls on both alike; quiet_share_pct is the
// quiet block's CPU time in percent of the busy one's.
void BM_PluginQuietBlockShare(benchmark::State& state) {
    constexpr uint32_t block = 256;
    constexpr int turn = 64;
    LoadedPlugin busy(block, {});
    LoadedPlugin quiet(block, {{length_id, 0.5}});
    Signal signal(block);
    std::vector<float> silence(block, 0.0f);
    for (uint32_t done = 0; done + block <= 48000; done += block) {
        std::vector<float> left(signal.left.begin() + done, signal.left.begin() + done + block);
        std::vector<float> right(signal.right.begin() + done, signal.right.begin() + done + block);
        for (std::size_t i = 0; i < block; ++i) {
            left[i] *= 4.0f;
            right[i] *= 4.0f;
        }
        float* in[2] = {left.data(), right.data()};
        float* out[2] = {signal.out_left.data(), signal.out_right.data()};
        quiet.process(in, out, block);
        busy.process(in, out, block);
    }
    float* silent_in[2] = {silence.data(), silence.data()};
    float* out[2] = {signal.out_left.data(), signal.out_right.data()};
    for (uint32_t done = 0; done < 30 * 48000; done += block) quiet.process(silent_in, out, block);
    std::size_t position = 0;
    double quiet_seconds = 0.0, busy_seconds = 0.0;
    for (auto _ : state) {
        const double t0 = thread_cpu_seconds();
        for (int i = 0; i < turn; ++i) quiet.process(silent_in, out, block);
        const double t1 = thread_cpu_seconds();
        for (int i = 0; i < turn; ++i) {
            if (position + block > signal.left.size()) position = 0;
            float* in[2] = {signal.left.data() + position, signal.right.data() + position};
            busy.process(in, out, block);
            position += block;
        }
        const double t2 = thread_cpu_seconds();
        quiet_seconds += t1 - t0;
        busy_seconds += t2 - t1;
        benchmark::DoNotOptimize(signal.out_left.data());
    }
    const double blocks = static_cast<double>(state.iterations()) * turn;
    state.counters["quiet_block_ns"] = 1e9 * quiet_seconds / blocks;
    state.counters["busy_block_ns"] = 1e9 * busy_seconds / blocks;
    state.counters["quiet_share_pct"] = 100.0 * quiet_seconds / busy_seconds;
}
BENCHMARK(BM_PluginQuietBlockShare)->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
