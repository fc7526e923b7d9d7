#include "shell/audio_thread/audio_processor.h"

#include <cstring>

namespace nivora::shell {

AudioProcessor::AudioProcessor(const clap_host_t* host, std::shared_ptr<const HostInfo> host_info,
                               double sample_rate, std::uint32_t max_frames)
    : host_(host), host_info_(std::move(host_info)), sample_rate_(sample_rate), max_frames_(max_frames) {}

clap_process_status AudioProcessor::process(const clap_process_t& process) {
    // Until the engine is wired in, the plug-in outputs silence.
    for (std::uint32_t b = 0; b < process.audio_outputs_count; ++b) {
        const auto& out = process.audio_outputs[b];
        for (std::uint32_t c = 0; c < out.channel_count; ++c) {
            if (out.data32 != nullptr && out.data32[c] != nullptr) {
                std::memset(out.data32[c], 0, sizeof(float) * process.frames_count);
            }
        }
    }
    return CLAP_PROCESS_CONTINUE;
}

} // namespace nivora::shell
