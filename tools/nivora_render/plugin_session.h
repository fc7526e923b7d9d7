// One plug-in instance from creation to destruction: init, activate and start processing
// forward, and the destructor unwinds whatever was reached (stop, deactivate, destroy).
#pragma once

#include "framework/result.h"
#include "tools/nivora_render/plugin_library.h"
#include "tools/nivora_render/render_host.h"

#include <clap/all.h>

#include <cstdint>
#include <memory>

namespace nivora::render {

class PluginSession {
public:
    // Creates the factory's first plug-in and initialises it.
    static Result<std::unique_ptr<PluginSession>> create(const PluginLibrary& library, RenderHost& host);
    ~PluginSession();
    PluginSession(const PluginSession&) = delete;
    PluginSession& operator=(const PluginSession&) = delete;

    const clap_plugin_t& plugin() const { return *plugin_; }

    // activate(sample_rate, 1, max_frames) and start_processing.
    Result<Unit> start(double sample_rate, std::uint32_t max_frames);
    clap_process_status process(const clap_process_t& process) { return plugin_->process(plugin_, &process); }

    // Runs on_main_thread when the plug-in asked for it.
    void serve_main_thread();

private:
    PluginSession(RenderHost& host, const clap_plugin_t* plugin);
    RenderHost& host_;
    const clap_plugin_t* plugin_;
    bool active_ = false;
    bool processing_ = false;
};

} // namespace nivora::render
