// The audio-thread half of an instance, present exactly while the host keeps it activated.
#pragma once

#include "shell/host/host_info.h"

#include <clap/all.h>

#include <cstdint>
#include <memory>

namespace nivora::shell {

class AudioProcessor {
public:
    // [main thread] Built by activate.
    AudioProcessor(const clap_host_t* host, std::shared_ptr<const HostInfo> host_info,
                   double sample_rate, std::uint32_t max_frames);

    // [audio thread]
    clap_process_status process(const clap_process_t& process);

    double sample_rate() const { return sample_rate_; }

private:
    const clap_host_t* host_;
    std::shared_ptr<const HostInfo> host_info_;
    double sample_rate_;
    std::uint32_t max_frames_;
};

} // namespace nivora::shell
