// A scriptable CLAP host for tests: loads the built plug-in through clap_entry, offers each host
// extension only when asked to, and records every call the plug-in makes into it.
#pragma once

#include <clap/all.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace nivora::testing {

// The plug-in library, opened with dlopen (LoadLibraryW on Windows) and initialised through
// clap_entry.
class PluginLibrary {
public:
    explicit PluginLibrary(const std::string& path = NIVORA_PLUGIN_PATH);
    ~PluginLibrary();
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    const clap_plugin_entry_t& entry() const { return *entry_; }
    // init + get_factory; fails the current test when either fails.
    const clap_plugin_factory_t* factory();

private:
    void* handle_ = nullptr;
    const clap_plugin_entry_t* entry_ = nullptr;
    int inits_ = 0;
};

struct HostOptions {
    bool log = true;
    bool params = true;
    bool latency = true;
    bool gui = false;
    bool timer_support = false;
    bool undo = false;
    bool preset_load = false;
    bool tail = false;
    bool get_extension = true;
    const char* name = "Nivora Test Host";
    const char* vendor = "Vesk Audio";
    const char* url = "https://example.invalid";
    const char* version = "1.0";
};

struct LogRecord {
    clap_log_severity severity;
    std::string message;
};

class TestHost {
public:
    explicit TestHost(HostOptions options = {});
    TestHost(const TestHost&) = delete;
    TestHost& operator=(const TestHost&) = delete;

    const clap_host_t* clap() const { return &host_; }
    const HostOptions& options() const { return options_; }

    // Everything the plug-in called, in order: "request_callback", "params.request_flush",
    // "params.rescan:<flags>", "latency.changed", "undo.begin_change", "undo.change_made:<name>",
    // "undo.cancel_change", "gui.request_resize:<w>x<h>", "get_extension:<id>", "tail.changed",
    // "preset_load.loaded:<kind>:<location>:<load_key or null>",
    // "preset_load.on_error:<kind>:<location>:<load_key or null>:<os_error>:<message>".
    std::vector<std::string> calls;
    // Off for audio-thread tests: recording a call allocates. Callback requests are counted always,
    // and recorded only when made on the thread that built the host.
    bool record_calls = true;
    std::atomic<int> callback_requests{0};
    // clap.tail's `changed` (an audio-thread call): counted always, recorded like callback
    // requests. `tail_changed_off_owner_thread` counts the calls from another thread.
    std::atomic<int> tail_changes{0};
    std::atomic<int> tail_changed_off_owner_thread{0};
    std::vector<LogRecord> logs;
    int count(const std::string& call) const;
    void clear() { calls.clear(); logs.clear(); }

    // Set to make the plug-in's get_extension call happen from inside a host callback.
    std::function<void(const std::string& id)> on_get_extension;

private:
    static TestHost& self(const clap_host_t* host);
    HostOptions options_;
    std::thread::id owner_thread_ = std::this_thread::get_id();
    clap_host_t host_{};
    clap_host_log_t log_{};
    clap_host_params_t params_{};
    clap_host_latency_t latency_{};
    clap_host_gui_t gui_{};
    clap_host_timer_support_t timer_{};
    clap_host_undo_t undo_{};
    clap_host_preset_load_t preset_load_{};
    clap_host_tail_t tail_{};
};

} // namespace nivora::testing
