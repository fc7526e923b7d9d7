// The main-thread half of an instance: everything the host's main thread owns.
#pragma once

#include "shell/host/audio_ports.h"
#include "shell/host/host_extensions.h"
#include "shell/host/host_info.h"

#include <clap/all.h>

#include <cstdint>
#include <memory>
#include <optional>

namespace nivora::shell {

class MainThread {
public:
    // [main thread]
    explicit MainThread(const clap_host_t* clap_host) : host(clap_host) {}

    // [main thread] Tells the editor whether audio runs (and at which rate).
    void send_audio_state(bool activated, std::optional<double> sample_rate);

    const clap_host_t* host;
    std::shared_ptr<const HostInfo> host_info;
    HostExtensions host_extensions;
    PortLists ports;
    std::uint32_t latency = 0;
    bool active = false;
};

} // namespace nivora::shell
