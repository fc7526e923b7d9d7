/*
 * Implements the test host. PluginLibrary opens the plug-in binary and looks up clap_entry. Its
 * destructor matches every successful init made through factory with a deinit before the library
 * is unloaded. TestHost fills a clap_host_t whose callbacks find the TestHost through host_data
 * and append a text line to calls; extension tables are handed out only when the matching
 * HostOptions flag is set. request_callback and tail.changed bump atomic counters from any thread
 * but touch calls only on the thread that built the host.
 */
#include "tests/host/test_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace nivora::testing {

#if defined(_WIN32)

namespace {

// A UTF-8 path as Windows wants it: UTF-16 with backslashes.
std::wstring windows_path(const std::string& path) {
    // The first call, with a null buffer, only measures the UTF-16 length; the second fills a
    // string of exactly that size.
    const int size =
        MultiByteToWideChar(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), wide.data(), size);
    // Forward slashes become backslashes, so a path written with '/' reaches LoadLibraryW with the
    // Windows separator.
    std::replace(wide.begin(), wide.end(), L'/', L'\\');
    return wide;
}

} // namespace

PluginLibrary::PluginLibrary(const std::string& path) {
    HMODULE module = LoadLibraryW(windows_path(path).c_str());
    if (module == nullptr) {
        // ADD_FAILURE fails the test but lets it continue. handle_ and entry_ stay null, so
        // factory later returns null.
        ADD_FAILURE() << "LoadLibraryW failed for " << path << ": error " << GetLastError();
        return;
    }
    handle_ = module;
    entry_ = reinterpret_cast<const clap_plugin_entry_t*>(GetProcAddress(module, "clap_entry"));
    if (entry_ == nullptr) ADD_FAILURE() << "no clap_entry in " << path;
}

PluginLibrary::~PluginLibrary() {
    if (entry_ != nullptr) {
        // Runs one deinit per init counted by factory, all before the library is unloaded, because
        // deinit is code inside that library.
        for (; inits_ > 0; --inits_) entry_->deinit();
    }
    if (handle_ != nullptr) FreeLibrary(static_cast<HMODULE>(handle_));
}

#else

PluginLibrary::PluginLibrary(const std::string& path) {
    // RTLD_NOW resolves every symbol at load, so a missing one fails here. RTLD_LOCAL keeps the
    // plug-in's symbols out of lookups made for other libraries.
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        ADD_FAILURE() << "dlopen failed: " << dlerror();
        return;
    }
    entry_ = static_cast<const clap_plugin_entry_t*>(dlsym(handle_, "clap_entry"));
    if (entry_ == nullptr) ADD_FAILURE() << "no clap_entry in " << path;
}

PluginLibrary::~PluginLibrary() {
    if (entry_ != nullptr) {
        for (; inits_ > 0; --inits_) entry_->deinit();
    }
    if (handle_ != nullptr) dlclose(handle_);
}

#endif

const clap_plugin_factory_t* PluginLibrary::factory() {
    if (entry_ == nullptr) return nullptr;
    // init always receives NIVORA_PLUGIN_PATH, the constructor's default, even when another file
    // was opened. Every call inits again.
    if (!entry_->init(NIVORA_PLUGIN_PATH)) {
        ADD_FAILURE() << "clap_entry.init failed";
        return nullptr;
    }
    // Counted before get_factory, so a missing factory still leaves a deinit owed for this init.
    ++inits_;
    auto* factory = static_cast<const clap_plugin_factory_t*>(entry_->get_factory(CLAP_PLUGIN_FACTORY_ID));
    if (factory == nullptr) ADD_FAILURE() << "no plug-in factory";
    return factory;
}

namespace {

std::string text_or_null(const char* text) {
    return text != nullptr ? text : "null";
}

} // namespace

TestHost& TestHost::self(const clap_host_t* host) { return *static_cast<TestHost*>(host->host_data); }

int TestHost::count(const std::string& call) const {
    return static_cast<int>(std::count(calls.begin(), calls.end(), call));
}

TestHost::TestHost(HostOptions options) : options_(options) {
    host_.clap_version = CLAP_VERSION;
    host_.host_data = this;
    // Only the option strings' pointers are stored here, so those strings must outlive the host;
    // the defaults are literals.
    host_.name = options_.name;
    host_.vendor = options_.vendor;
    host_.url = options_.url;
    host_.version = options_.version;
    // Only request_callback and tail.changed check record_calls; this and the other recorders push
    // into calls unconditionally.
    host_.request_restart = [](const clap_host_t* h) { self(h).calls.push_back("request_restart"); };
    host_.request_process = [](const clap_host_t* h) { self(h).calls.push_back("request_process"); };
    host_.request_callback = [](const clap_host_t* h) {
        TestHost& host = self(h);
        // The atomic counter lets calls from any thread be counted without touching the calls
        // vector.
        host.callback_requests.fetch_add(1, std::memory_order_relaxed);
        // Any thread may ask (the preset scan thread does); the call list is the test thread's.
        if (host.record_calls && std::this_thread::get_id() == host.owner_thread_) {
            host.calls.push_back("request_callback");
        }
    };
    // With get_extension off, host_.get_extension stays null, as the braced initialisation left
    // it.
    if (options_.get_extension) {
        host_.get_extension = [](const clap_host_t* h, const char* id) -> const void* {
            TestHost& host = self(h);
            // A null id is read as the empty name, so it is recorded as "get_extension:" and
            // answered with null.
            const std::string name = id != nullptr ? id : "";
            // Log lookups are not recorded, so a plug-in that fetches the logger whenever it likes
            // leaves the call list unchanged.
            if (name != CLAP_EXT_LOG) host.calls.push_back("get_extension:" + name);
            // The hook runs after recording and before the answer, so a test can act from inside
            // the plug-in's own get_extension query.
            if (host.on_get_extension) host.on_get_extension(name);
            const HostOptions& o = host.options_;
            if (o.log && name == CLAP_EXT_LOG) return &host.log_;
            if (o.params && name == CLAP_EXT_PARAMS) return &host.params_;
            if (o.latency && name == CLAP_EXT_LATENCY) return &host.latency_;
            if (o.gui && name == CLAP_EXT_GUI) return &host.gui_;
            if (o.timer_support && name == CLAP_EXT_TIMER_SUPPORT) return &host.timer_;
            if (o.undo && name == CLAP_EXT_UNDO) return &host.undo_;
            if (o.preset_load && name == CLAP_EXT_PRESET_LOAD) return &host.preset_load_;
            if (o.tail && name == CLAP_EXT_TAIL) return &host.tail_;
            return nullptr;
        };
    }
    log_.log = [](const clap_host_t* h, clap_log_severity severity, const char* msg) {
        // A null message is stored as "(null)", unlike the "null" used in preset_load lines.
        self(h).logs.push_back({severity, msg != nullptr ? msg : "(null)"});
    };
    params_.rescan = [](const clap_host_t* h, clap_param_rescan_flags flags) {
        self(h).calls.push_back("params.rescan:" + std::to_string(flags));
    };
    params_.clear = [](const clap_host_t* h, clap_id id, clap_param_clear_flags) {
        self(h).calls.push_back("params.clear:" + std::to_string(id));
    };
    params_.request_flush = [](const clap_host_t* h) { self(h).calls.push_back("params.request_flush"); };
    latency_.changed = [](const clap_host_t* h) { self(h).calls.push_back("latency.changed"); };
    gui_.resize_hints_changed = [](const clap_host_t* h) { self(h).calls.push_back("gui.resize_hints_changed"); };
    gui_.request_resize = [](const clap_host_t* h, uint32_t w, uint32_t hh) {
        self(h).calls.push_back("gui.request_resize:" + std::to_string(w) + "x" + std::to_string(hh));
        return true;
    };
    gui_.request_show = [](const clap_host_t* h) {
        self(h).calls.push_back("gui.request_show");
        return true;
    };
    gui_.request_hide = [](const clap_host_t* h) {
        self(h).calls.push_back("gui.request_hide");
        return true;
    };
    gui_.closed = [](const clap_host_t* h, bool) { self(h).calls.push_back("gui.closed"); };
    timer_.register_timer = [](const clap_host_t* h, uint32_t period, clap_id* id) {
        self(h).calls.push_back("timer.register:" + std::to_string(period));
        // Every registration hands out id 1, so two timers cannot be told apart by their id.
        if (id != nullptr) *id = 1;
        return true;
    };
    timer_.unregister_timer = [](const clap_host_t* h, clap_id id) {
        self(h).calls.push_back("timer.unregister:" + std::to_string(id));
        return true;
    };
    tail_.changed = [](const clap_host_t* h) {
        TestHost& host = self(h);
        host.tail_changes.fetch_add(1, std::memory_order_relaxed);
        // A call from another thread is counted in tail_changed_off_owner_thread and never
        // recorded. On the owner thread it is recorded only while record_calls is set.
        if (std::this_thread::get_id() != host.owner_thread_) {
            host.tail_changed_off_owner_thread.fetch_add(1, std::memory_order_relaxed);
        } else if (host.record_calls) {
            host.calls.push_back("tail.changed");
        }
    };
    undo_.begin_change = [](const clap_host_t* h) { self(h).calls.push_back("undo.begin_change"); };
    undo_.cancel_change = [](const clap_host_t* h) { self(h).calls.push_back("undo.cancel_change"); };
    // Only the change name is kept; a null name gives "undo.change_made:" and the remaining
    // arguments are dropped.
    undo_.change_made = [](const clap_host_t* h, const char* name, const void*, size_t, bool) {
        self(h).calls.push_back(std::string("undo.change_made:") + (name != nullptr ? name : ""));
    };
    undo_.request_undo = [](const clap_host_t* h) { self(h).calls.push_back("undo.request_undo"); };
    undo_.request_redo = [](const clap_host_t* h) { self(h).calls.push_back("undo.request_redo"); };
    undo_.set_wants_context_updates = [](const clap_host_t* h, bool) {
        self(h).calls.push_back("undo.set_wants_context_updates");
    };
    preset_load_.loaded = [](const clap_host_t* h, uint32_t kind, const char* location,
                             const char* load_key) {
        self(h).calls.push_back("preset_load.loaded:" + std::to_string(kind) + ":" +
                                text_or_null(location) + ":" + text_or_null(load_key));
    };
    preset_load_.on_error = [](const clap_host_t* h, uint32_t kind, const char* location,
                               const char* load_key, int32_t os_error, const char* message) {
        self(h).calls.push_back("preset_load.on_error:" + std::to_string(kind) + ":" +
                                text_or_null(location) + ":" + text_or_null(load_key) + ":" +
                                std::to_string(os_error) + ":" + text_or_null(message));
    };
}

} // namespace nivora::testing
