// The whole plug-in through its C ABI, the way a host runs it: 48 kHz stereo noise, several
// block sizes. Reports the realtime factor (audio seconds per CPU second) and, for 64-frame
// blocks, the slowest single block as a share of its duration.
#include <clap/all.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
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
    explicit LoadedPlugin(uint32_t max_block, double density) {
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
        if (density != 1.0) {
            clap_event_param_value_t e{};
            e.header = {sizeof e, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
            e.param_id = 6;
            e.note_id = e.port_index = e.channel = e.key = -1;
            e.value = density;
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

void BM_PluginProcess(benchmark::State& state) {
    const auto block = static_cast<uint32_t>(state.range(0));
    const double density = static_cast<double>(state.range(1)) / 100.0;
    LoadedPlugin plugin(block, density);
    Signal signal(block);
    std::size_t position = 0;
    double worst_seconds = 0.0;
    for (auto _ : state) {
        if (position + block > signal.left.size()) position = 0;
        float* in[2] = {signal.left.data() + position, signal.right.data() + position};
        float* out[2] = {signal.out_left.data(), signal.out_right.data()};
        const auto start = std::chrono::steady_clock::now();
        plugin.process(in, out, block);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        worst_seconds = std::max(worst_seconds, took.count());
        position += block;
        benchmark::DoNotOptimize(signal.out_left.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * block);
    state.counters["realtime_x"] = benchmark::Counter(static_cast<double>(block) / sample_rate,
                                                      benchmark::Counter::kIsIterationInvariantRate);
    state.counters["worst_block_pct"] = 100.0 * worst_seconds / (block / sample_rate);
}

} // namespace

// Args: block size, Density in percent.
BENCHMARK(BM_PluginProcess)->Args({1, 100})->Args({64, 100})->Args({256, 100})->Args({256, 50})->Args({64, 50})
    ->MinTime(2.0)->UseRealTime();

BENCHMARK_MAIN();
