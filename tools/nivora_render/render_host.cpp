/*
 * Fills a clap_host_t whose host_data points back at this object, so the C callbacks find their
 * RenderHost through self. Log messages are printed at once or, between hold_log and release_log,
 * collected under the mutex; request_callback only sets an atomic flag for the render loop to
 * take.
 */
#include "tools/nivora_render/render_host.h"

#include <cstdio>
#include <cstring>
#include <utility>

namespace nivora::render {
namespace {

const char* severity_name(clap_log_severity severity) {
    switch (severity) {
    case CLAP_LOG_DEBUG: return "debug";
    case CLAP_LOG_INFO: return "info";
    case CLAP_LOG_WARNING: return "warning";
    case CLAP_LOG_ERROR: return "error";
    case CLAP_LOG_FATAL: return "fatal";
    case CLAP_LOG_HOST_MISBEHAVING: return "host misbehaving";
    case CLAP_LOG_PLUGIN_MISBEHAVING: return "plug-in misbehaving";
    default: return "log";
    }
}

} // namespace

void RenderHost::hold_log() {
    const std::lock_guard lock(log_mutex_);
    holding_log_ = true;
    held_log_.clear();
    dropped_log_ = 0;
}

std::vector<RenderHost::LogMessage> RenderHost::release_log() {
    const std::lock_guard lock(log_mutex_);
    holding_log_ = false;
    if (dropped_log_ > 0) {
        // Appended after the held messages, so a capped log hands back at most 17 entries: 16 held
        // plus this count.
        held_log_.push_back({CLAP_LOG_INFO, std::to_string(dropped_log_) + " more messages not shown"});
    }
    return std::exchange(held_log_, {});
}

void RenderHost::print(const LogMessage& message) {
    std::fprintf(stderr, "plug-in %s: %s\n", severity_name(message.severity), message.text.c_str());
}

// Valid only for host structs built by this constructor, whose host_data is the owning RenderHost.
RenderHost& RenderHost::self(const clap_host_t* host) { return *static_cast<RenderHost*>(host->host_data); }

RenderHost::RenderHost() {
    host_.clap_version = CLAP_VERSION;
    host_.host_data = this;
    host_.name = "nivora-render";
    host_.vendor = "Vesk Audio";
    host_.url = "";
    host_.version = NIVORA_RENDER_VERSION;
    // Only the log and params extensions are offered; any other id, or a null one, gets null.
    host_.get_extension = [](const clap_host_t* host, const char* id) -> const void* {
        if (id == nullptr) return nullptr;
        if (std::strcmp(id, CLAP_EXT_LOG) == 0) return &self(host).log_;
        if (std::strcmp(id, CLAP_EXT_PARAMS) == 0) return &self(host).params_;
        return nullptr;
    };
    // An offline render has no restart or processing to schedule: it always processes.
    host_.request_restart = [](const clap_host_t*) {};
    host_.request_process = [](const clap_host_t*) {};
    host_.request_callback = [](const clap_host_t* host) {
        // Release ordering pairs with the acquire-release exchange in take_callback_request.
        self(host).callback_requested_.store(true, std::memory_order_release);
    };
    log_.log = [](const clap_host_t* host, clap_log_severity severity, const char* text) {
        RenderHost& render_host = self(host);
        const std::lock_guard lock(render_host.log_mutex_);
        // A null text is stored as an empty message rather than dereferenced.
        LogMessage message{severity, text != nullptr ? text : ""};
        // Held messages are few (one failing step's worth); a chatty plug-in is cut off.
        constexpr std::size_t max_held = 16;
        if (!render_host.holding_log_) {
            print(message);
        } else if (render_host.held_log_.size() < max_held) {
            render_host.held_log_.push_back(std::move(message));
        } else {
            // Dropped messages are only counted; release_log reports the count as its last entry.
            ++render_host.dropped_log_;
        }
    };
    // Parameters are set once, through events in the first block: nothing to rescan or flush.
    params_.rescan = [](const clap_host_t*, clap_param_rescan_flags) {};
    params_.clear = [](const clap_host_t*, clap_id, clap_param_clear_flags) {};
    params_.request_flush = [](const clap_host_t*) {};
}

} // namespace nivora::render
