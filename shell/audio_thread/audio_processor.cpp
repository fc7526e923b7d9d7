#include "shell/audio_thread/audio_processor.h"

#include <cstring>

namespace nivora::shell {

AudioProcessor::AudioProcessor(AudioProcessorParts parts)
    : host_(parts.host), fields_(std::move(parts.fields)), queue_consumer_(std::move(parts.queue_consumer)),
      tempo_(std::move(parts.tempo)), editor_open_(std::move(parts.editor_open)),
      engine_reset_(std::move(parts.engine_reset)), host_info_(std::move(parts.host_info)),
      sample_rate_(parts.sample_rate), max_frames_(parts.max_frames) {}

bool AudioProcessor::apply_param_event(const clap_event_header_t& header) {
    if (header.space_id != CLAP_CORE_EVENT_SPACE_ID) return false;
    if (header.type == CLAP_EVENT_PARAM_VALUE) {
        const auto& e = reinterpret_cast<const clap_event_param_value_t&>(header);
        if (FieldEnd* field = fields_.field_by_id(e.param_id)) field->set_base(e.value);
        return true;
    }
    if (header.type == CLAP_EVENT_PARAM_MOD) {
        const auto& e = reinterpret_cast<const clap_event_param_mod_t&>(header);
        if (FieldEnd* field = fields_.field_by_id(e.param_id)) field->set_modulation(e.amount);
        return true;
    }
    return false;
}

clap_process_status AudioProcessor::process(const clap_process_t& process, ProcessError& /*error*/) {
    // Until the engine is wired in, the plug-in outputs silence.
    for (std::uint32_t b = 0; b < process.audio_outputs_count; ++b) {
        const auto& out = process.audio_outputs[b];
        for (std::uint32_t c = 0; c < out.channel_count; ++c) {
            if (out.data32 != nullptr && out.data32[c] != nullptr) {
                std::memset(out.data32[c], 0, sizeof(float) * process.frames_count);
            }
        }
    }
    return process.frames_count > 0 ? CLAP_PROCESS_CONTINUE_IF_NOT_QUIET : CLAP_PROCESS_CONTINUE;
}

void AudioProcessor::flush(const clap_input_events_t* in_events, const clap_output_events_t* out_events) {
    bool call_main_thread = false;
    const std::uint32_t count = in_events != nullptr && in_events->size != nullptr ? in_events->size(in_events) : 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const clap_event_header_t* header = in_events->get(in_events, i);
        if (header != nullptr && apply_param_event(*header)) call_main_thread = true;
    }
    if (queue_consumer_.drain_param_events(out_events)) call_main_thread = true;
    (void)fields_.poll_all();
    if (call_main_thread && host_->request_callback != nullptr) host_->request_callback(host_);
}

} // namespace nivora::shell
