/*
 * Loads a CLAP plug-in library with dlopen, creates its first plug-in behind a minimal host, and
 * drives it block by block with fixed buffers. Parameter values given at construction go in as
 * events with the first process call only. The file also builds test material, seeded noise and a
 * synthetic four-bar drum pattern followed by silence, and reads thread and process CPU time and
 * resident memory on Linux.
 */
#include "bench/plugin/clap_harness.h"

#include <clap/ext/audio-ports.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <dlfcn.h>
#include <numbers>
#include <random>
#include <stdexcept>
#include <unistd.h>

namespace nivora::bench {
namespace {

double seconds_of(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Accepts every output event and drops it; the context pointer is left empty because the callback
// never reads it.
const clap_output_events_t discard_events = {
    nullptr, [](const clap_output_events_t*, const clap_event_header_t*) { return true; }};

// Channels of the first (main) port in one direction; 0 when the plug-in has none.
std::uint32_t main_port_channels(const clap_plugin_t* plugin, bool is_input) {
    // Returns 0 when the plug-in has no audio-ports extension or no port in that direction. Only
    // port 0 is looked at.
    const auto* ports =
        static_cast<const clap_plugin_audio_ports_t*>(plugin->get_extension(plugin, CLAP_EXT_AUDIO_PORTS));
    if (ports == nullptr || ports->count(plugin, is_input) == 0) return 0;
    clap_audio_port_info_t info{};
    if (!ports->get(plugin, 0, is_input, &info)) return 0;
    return info.channel_count;
}

} // namespace

double thread_cpu_seconds() {
    return seconds_of(CLOCK_THREAD_CPUTIME_ID);
}

double process_cpu_seconds() {
    return seconds_of(CLOCK_PROCESS_CPUTIME_ID);
}

// The second field of /proc/self/statm is resident pages, which this multiplies by the page size.
// Returns 0 if the file is missing or cannot be parsed.
std::uint64_t resident_bytes() {
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (f == nullptr) return 0;
    unsigned long long size = 0, resident = 0;
    const int read = std::fscanf(f, "%llu %llu", &size, &resident);
    std::fclose(f);
    if (read != 2) return 0;
    return resident * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
}

ClapLibrary::ClapLibrary(const std::string& path) : path_(path) {
    // RTLD_NOW resolves every symbol at load time, so unresolved symbols fail here. RTLD_LOCAL
    // keeps the plug-in's symbols out of later lookups.
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) throw std::runtime_error(std::string("cannot load ") + path + ": " + dlerror());
    entry_ = static_cast<const clap_plugin_entry_t*>(dlsym(handle_, "clap_entry"));
    if (entry_ == nullptr) throw std::runtime_error(path + " has no clap_entry");
    if (!entry_->init(path.c_str())) throw std::runtime_error(path + ": clap_entry init failed");
    factory_ = static_cast<const clap_plugin_factory_t*>(entry_->get_factory(CLAP_PLUGIN_FACTORY_ID));
    // init already succeeded at this point, so deinit is called before throwing; the library stays
    // loaded, as it does in the destructor.
    if (factory_ == nullptr || factory_->get_plugin_count(factory_) == 0) {
        entry_->deinit();
        throw std::runtime_error(path + " offers no plug-in");
    }
}

ClapLibrary::~ClapLibrary() {
    entry_->deinit();
    // The library stays mapped: some plug-ins leave threads or atexit handlers behind.
}

// Always descriptor 0; the constructor makes sure the factory offers at least one plug-in.
std::string ClapLibrary::plugin_id() const {
    return factory_->get_plugin_descriptor(factory_, 0)->id;
}

std::string ClapLibrary::plugin_name() const {
    return factory_->get_plugin_descriptor(factory_, 0)->name;
}

// ctx holds this object's address, so the callbacks read this object's values. An Events object
// must stay where it was built, because a copy would still point at the original.
ClapInstance::Events::Events() {
    list.ctx = this;
    list.size = [](const clap_input_events_t* l) {
        return static_cast<uint32_t>(static_cast<const Events*>(l->ctx)->values.size());
    };
    list.get = [](const clap_input_events_t* l, uint32_t i) -> const clap_event_header_t* {
        return &static_cast<const Events*>(l->ctx)->values[i].header;
    };
}

ClapInstance::ClapInstance(const ClapLibrary& library, double sample_rate, std::uint32_t max_block,
                           std::vector<std::pair<clap_id, double>> values) {
    host_.clap_version = CLAP_VERSION;
    host_.name = "nivora-bench";
    host_.vendor = "Vesk Audio";
    host_.url = "";
    host_.version = "1";
    // The host offers no extensions and ignores every request from the plug-in.
    host_.get_extension = [](const clap_host_t*, const char*) -> const void* { return nullptr; };
    host_.request_callback = [](const clap_host_t*) {};
    host_.request_process = [](const clap_host_t*) {};
    host_.request_restart = [](const clap_host_t*) {};
    const clap_plugin_factory_t* factory = library.factory();
    plugin_ = factory->create_plugin(factory, &host_, library.plugin_id().c_str());
    if (plugin_ == nullptr) throw std::runtime_error(library.path() + ": create_plugin failed");
    if (!plugin_->init(plugin_)) {
        plugin_->destroy(plugin_);
        throw std::runtime_error(library.path() + ": init failed");
    }
    input_channels_ = main_port_channels(plugin_, true);
    output_channels_ = main_port_channels(plugin_, false);
    // Only one or two channels are accepted on each side. activate gets a minimum of 1 frame and a
    // maximum of max_block frames, and any failure destroys the plug-in before throwing.
    if (input_channels_ < 1 || input_channels_ > 2 || output_channels_ < 1 || output_channels_ > 2 ||
        !plugin_->activate(plugin_, sample_rate, 1, max_block) || !plugin_->start_processing(plugin_)) {
        plugin_->destroy(plugin_);
        throw std::runtime_error(library.path() + ": not a mono or stereo effect that activates at this block size");
    }
    for (const auto& [id, value] : values) {
        clap_event_param_value_t e{};
        e.header = {sizeof e, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
        e.param_id = id;
        // A value of -1 in these fields is CLAP's wildcard, so each value applies to the whole
        // parameter. Every event sits at time 0 of the first block.
        e.note_id = e.port_index = e.channel = e.key = -1;
        e.value = value;
        first_events_.values.push_back(e);
    }
}

// Reverses the constructor's start_processing and activate calls before destroying the plug-in.
ClapInstance::~ClapInstance() {
    plugin_->stop_processing(plugin_);
    plugin_->deactivate(plugin_);
    plugin_->destroy(plugin_);
}

void ClapInstance::process(float* const* in, float* const* out, std::uint32_t frames) {
    // Only 32-bit data is supplied, with zero latency and no constant mask. in and out must each
    // hold as many channel pointers as the instance's channel counts.
    clap_audio_buffer_t input{const_cast<float**>(in), nullptr, input_channels_, 0, 0};
    clap_audio_buffer_t output{const_cast<float**>(out), nullptr, output_channels_, 0, 0};
    clap_process_t p{};
    // -1 tells the plug-in that no steady time is available.
    p.steady_time = -1;
    p.frames_count = frames;
    p.audio_inputs = &input;
    p.audio_outputs = &output;
    p.audio_inputs_count = 1;
    p.audio_outputs_count = 1;
    // The parameter events go out with the first block only; every later block gets the empty
    // list.
    p.in_events = first_block_ ? &first_events_.list : &no_events_.list;
    p.out_events = &discard_events;
    first_block_ = false;
    if (plugin_->process(plugin_, &p) == CLAP_PROCESS_ERROR) throw std::runtime_error("process failed");
}

// The two channels are independent uniform noise in [-0.25, 0.25); the same seed gives the same
// material.
Material noise(std::size_t frames, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-0.25f, 0.25f);
    Material m;
    m.left.resize(frames);
    m.right.resize(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        m.left[i] = dist(rng);
        m.right[i] = dist(rng);
    }
    return m;
}

Material drum_track(double rest_seconds) {
    constexpr double rate = 48000.0;
    // At 48000 Hz an eighth of 12000 samples is 0.25 s, so a bar is 96000 samples and the four
    // played bars are 384000 samples, or 8 s, before the rest.
    constexpr std::size_t eighth = 12000; // 120 bpm
    constexpr std::size_t bar = 8 * eighth;
    const std::size_t played = 4 * bar;
    Material m;
    m.left.assign(played + static_cast<std::size_t>(rest_seconds * rate), 0.0f);
    m.right.assign(m.left.size(), 0.0f);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> white(-1.0f, 1.0f);
    // Adds one hit at `at`: a sine falling from f0 to f1 and noise, each with its decay time,
    // cut off (to exact zeros) after `length` seconds; `pan` -1..1.
    const auto hit = [&](std::size_t at, double f0, double f1, double tone, double tone_decay,
                         double hiss, double hiss_decay, double length, float pan) {
        const auto n = static_cast<std::size_t>(length * rate);
        double phase = 0.0;
        float previous = 0.0f;
        // Stopping at played keeps the rest section as exact zeros.
        for (std::size_t i = 0; i < n && at + i < played; ++i) {
            const double t = static_cast<double>(i) / rate;
            // The frequency glides from f0 toward f1 with a 30 ms time constant and is accumulated
            // into the phase.
            phase += 2.0 * std::numbers::pi * (f1 + (f0 - f1) * std::exp(-t / 0.03)) / rate;
            const float w = white(rng);
            const float bright = w - previous; // a first difference: the noise's top end
            previous = w;
            const double v = tone * std::exp(-t / tone_decay) * std::sin(phase) +
                             hiss * std::exp(-t / hiss_decay) * bright;
            // Linear pan: at pan 0 each side gets half; at -0.3, left gets 0.65 and right 0.35.
            m.left[at + i] += static_cast<float>(v * (1.0 - pan) * 0.5);
            m.right[at + i] += static_cast<float>(v * (1.0 + pan) * 0.5);
        }
    };
    for (std::size_t b = 0; b < 4; ++b) {
        const std::size_t start = b * bar;
        for (std::size_t e = 0; e < 8; ++e) {
            const std::size_t at = start + e * eighth;
            // A low falling tone lands on eighths 0 and 4 of every bar, plus eighth 7 of the last
            // bar; a brighter hit lands on 2 and 6.
            if (e == 0 || e == 4 || (b == 3 && e == 7)) hit(at, 150.0, 50.0, 1.4, 0.12, 0.1, 0.01, 0.45, 0.0f);
            if (e == 2 || e == 6) hit(at, 260.0, 190.0, 0.5, 0.05, 0.7, 0.08, 0.3, 0.1f);
            // f0, f1 and tone are 0, so this is 60 ms of noise alone, left of centre, on every
            // eighth.
            hit(at, 0.0, 0.0, 0.0, 1.0, 0.25, 0.015, 0.06, -0.3f);
        }
    }
    return m;
}

} // namespace nivora::bench
