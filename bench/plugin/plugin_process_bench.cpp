// The whole plug-in through its C ABI, the way a host runs it: 48 kHz stereo noise, several
// block sizes. Reports the realtime factor (audio seconds per CPU second); the slowest 64-frame
// blocks as a share of their duration; and the cost of blocks deep in a decaying tail, where
// denormal arithmetic would show.
//
// Times are CPU times of the processing thread: on a loaded machine wall time mostly measures
// the other processes. The per-block clock is read only in the worst-block benchmark, so the
// throughput figures carry no clock overhead (at one frame per block it would be a large share).
// The throughput benchmarks also read it once per batch of 3840 frames (16 hops) and report the
// fastest batch as best_realtime_x: on a shared machine the mean moves with the neighbours' load,
// while the best batch shows what the code costs on an undisturbed core.
#include <clap/all.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <dlfcn.h>
#include <random>
#include <stdexcept>
#include <vector>

namespace {

constexpr double sample_rate = 48000.0;

struct Events {
    std::vector<clap_event_param_value_t> values;
    clap_input_events_t list{};
    Events() {
        list.ctx = this;
        list.size = [](const clap_input_events_t* l) {
            return static_cast<uint32_t>(static_cast<const Events*>(l->ctx)->values.size());
        };
        list.get = [](const clap_input_events_t* l, uint32_t i) -> const clap_event_header_t* {
            return &static_cast<const Events*>(l->ctx)->values[i].header;
        };
    }
};

const clap_output_events_t discard_events = {nullptr, [](const clap_output_events_t*, const clap_event_header_t*) { return true; }};

class LoadedPlugin {
public:
    // `values`: parameter id and value pairs sent with the first block.
    LoadedPlugin(uint32_t max_block, std::vector<std::pair<clap_id, double>> values) {
        handle_ = dlopen(NIVORA_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
        if (handle_ == nullptr) throw std::runtime_error(dlerror());
        entry_ = static_cast<const clap_plugin_entry_t*>(dlsym(handle_, "clap_entry"));
        entry_->init(NIVORA_PLUGIN_PATH);
        auto* factory = static_cast<const clap_plugin_factory_t*>(entry_->get_factory(CLAP_PLUGIN_FACTORY_ID));
        host_.clap_version = CLAP_VERSION;
        host_.name = "bench";
        host_.get_extension = [](const clap_host_t*, const char*) -> const void* { return nullptr; };
        host_.request_callback = [](const clap_host_t*) {};
        host_.request_process = [](const clap_host_t*) {};
        host_.request_restart = [](const clap_host_t*) {};
        plugin_ = factory->create_plugin(factory, &host_, factory->get_plugin_descriptor(factory, 0)->id);
        plugin_->init(plugin_);
        plugin_->activate(plugin_, sample_rate, 1, max_block);
        plugin_->start_processing(plugin_);
        for (const auto& [id, value] : values) {
            clap_event_param_value_t e{};
            e.header = {sizeof e, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
            e.param_id = id;
            e.note_id = e.port_index = e.channel = e.key = -1;
            e.value = value;
            first_events_.values.push_back(e);
        }
    }
    ~LoadedPlugin() {
        plugin_->stop_processing(plugin_);
        plugin_->deactivate(plugin_);
        plugin_->destroy(plugin_);
        entry_->deinit();
    }

    void process(float** in, float** out, uint32_t frames) {
        clap_audio_buffer_t input{in, nullptr, 2, 0, 0};
        clap_audio_buffer_t output{out, nullptr, 2, 0, 0};
        clap_process_t p{};
        p.steady_time = -1;
        p.frames_count = frames;
        p.audio_inputs = &input;
        p.audio_outputs = &output;
        p.audio_inputs_count = 1;
        p.audio_outputs_count = 1;
        p.in_events = first_block_ ? &first_events_.list : &no_events_.list;
        p.out_events = &discard_events;
        first_block_ = false;
        if (plugin_->process(plugin_, &p) == CLAP_PROCESS_ERROR) throw std::runtime_error("process failed");
    }

private:
    void* handle_ = nullptr;
    const clap_plugin_entry_t* entry_ = nullptr;
    clap_host_t host_{};
    const clap_plugin_t* plugin_ = nullptr;
    Events first_events_, no_events_;
    bool first_block_ = true;
};

// One second of stereo noise at -12 dBFS, cycled.
struct Signal {
    std::vector<float> left, right, out_left, out_right;
    explicit Signal(uint32_t block) : out_left(block), out_right(block) {
        std::mt19937 rng(1);
        std::uniform_real_distribution<float> noise(-0.25f, 0.25f);
        for (int i = 0; i < 48000; ++i) {
            left.push_back(noise(rng));
            right.push_back(noise(rng));
        }
    }
};

constexpr clap_id density_id = 6;
constexpr clap_id length_id = 1;

std::vector<std::pair<clap_id, double>> with_density(double density) {
    if (density == 1.0) return {};
    return {{density_id, density}};
}

double thread_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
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

} // namespace

BENCHMARK_MAIN();
