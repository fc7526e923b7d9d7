// PluginInstance: the record behind every clap_plugin this library hands out.
#pragma once

#include <clap/all.h>

#include <atomic>
#include <cstdint>
#include <memory>

namespace nivora::shell {
class MainThread;
class AudioProcessor;
} // namespace nivora::shell

namespace nivora::plugin {

enum class Lifecycle : std::uint8_t {
    Created = 0,
    Ready = 1,
    Initialising = 2,
    InitFailed = 3,
    Destroyed = 4,
};

class PluginInstance {
public:
    // [main thread] Called by create_plugin; no plug-in code runs and no host function is called.
    PluginInstance(const clap_host_t* host, const clap_plugin_descriptor_t* descriptor);
    ~PluginInstance();
    PluginInstance(const PluginInstance&) = delete;
    PluginInstance& operator=(const PluginInstance&) = delete;

    const clap_plugin_t* clap() const { return &clap_plugin_; }
    const clap_host_t* host() const { return host_; }

    // Written by init (compare-and-swap) and destroy (exchange) on the main thread; read by every
    // callback, including audio-thread ones, so that they see a consistent state.
    std::atomic<Lifecycle> lifecycle{Lifecycle::Created};

    // Main thread only.
    std::unique_ptr<shell::MainThread> main_thread;
    bool active = false;
    // Present exactly while active. Built and dropped on the main thread, used on the audio thread.
    std::unique_ptr<shell::AudioProcessor> audio_processor;

private:
    const clap_host_t* host_;
    clap_plugin_t clap_plugin_;
};

} // namespace nivora::plugin
