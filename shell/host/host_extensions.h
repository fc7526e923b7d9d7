// Looking up host extensions. A null table or a null function pointer counts as not offered.
#pragma once

#include <clap/all.h>

namespace nivora::shell {

// [main thread] The raw table, or null when the host lacks get_extension or the id.
inline const void* query_host_extension(const clap_host_t* host, const char* id) {
    if (host == nullptr || host->get_extension == nullptr) return nullptr;
    return host->get_extension(host, id);
}

// The host extensions asked for once during init.
struct HostExtensions {
    const clap_host_undo_t* undo = nullptr;       // "clap.undo/4"
    const clap_host_latency_t* latency = nullptr; // "clap.latency"
    const clap_host_params_t* params = nullptr;   // "clap.params"
    const clap_host_tail_t* tail = nullptr;       // "clap.tail"

    bool can_report_latency() const { return latency != nullptr && latency->changed != nullptr; }
    bool can_request_flush() const { return params != nullptr && params->request_flush != nullptr; }
    bool can_rescan_params() const { return params != nullptr && params->rescan != nullptr; }
    bool can_report_tail() const { return tail != nullptr && tail->changed != nullptr; }
};

} // namespace nivora::shell
