// A small CLAP host for the plug-in benchmarks: any .clap, loaded and driven through its C ABI
// the way a host's audio thread drives it, and the material the benchmarks feed it.
#pragma once

#include <clap/all.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace nivora::bench {

// CPU seconds of the calling thread and of the whole process (every thread a plug-in may start).
double thread_cpu_seconds();
double process_cpu_seconds();
// Resident memory of the process in bytes (Linux: /proc/self/statm), 0 when unknown.
std::uint64_t resident_bytes();

// One loaded .clap: dlopen, clap_entry's init once, its plug-in factory. Throws
// std::runtime_error with a readable text when any step fails.
class ClapLibrary {
  public:
    explicit ClapLibrary(const std::string& path);
    ~ClapLibrary();
    ClapLibrary(const ClapLibrary&) = delete;
    ClapLibrary& operator=(const ClapLibrary&) = delete;

    const clap_plugin_factory_t* factory() const { return factory_; }
    // The first plug-in's id and name.
    std::string plugin_id() const;
    std::string plugin_name() const;
    const std::string& path() const { return path_; }

  private:
    std::string path_;
    void* handle_ = nullptr;
    const clap_plugin_entry_t* entry_ = nullptr;
    const clap_plugin_factory_t* factory_ = nullptr;
};

// One instance of the library's first plug-in, activated and processing, with one stereo (or
// mono) main input and output port. `values` (parameter id, value) go with the first block.
class ClapInstance {
  public:
    ClapInstance(const ClapLibrary& library, double sample_rate, std::uint32_t max_block,
                 std::vector<std::pair<clap_id, double>> values = {});
    ~ClapInstance();
    ClapInstance(const ClapInstance&) = delete;
    ClapInstance& operator=(const ClapInstance&) = delete;

    // One block; in and out hold two channel pointers each (a mono plug-in uses the first).
    // Throws when the plug-in answers CLAP_PROCESS_ERROR.
    void process(float* const* in, float* const* out, std::uint32_t frames);

    std::uint32_t input_channels() const { return input_channels_; }
    std::uint32_t output_channels() const { return output_channels_; }

  private:
    struct Events {
        std::vector<clap_event_param_value_t> values;
        clap_input_events_t list{};
        Events();
    };

    clap_host_t host_{};
    const clap_plugin_t* plugin_ = nullptr;
    Events first_events_, no_events_;
    bool first_block_ = true;
    std::uint32_t input_channels_ = 2;
    std::uint32_t output_channels_ = 2;
};

// Stereo material at 48 kHz.
struct Material {
    std::vector<float> left, right;
    std::size_t size() const { return left.size(); }
};

// Stereo noise at -12 dBFS.
Material noise(std::size_t frames, unsigned seed = 1);
// A drum track: four bars at 120 bpm of kick, snare and hi-hat hits (decaying noise and a
// falling sine, exact zeros between the hits once each has died away), then `rest_seconds`
// of digital silence, as a track that plays only now and then.
Material drum_track(double rest_seconds);

} // namespace nivora::bench
