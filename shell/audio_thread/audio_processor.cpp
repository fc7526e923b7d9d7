#include "shell/audio_thread/audio_processor.h"

#include <algorithm>

namespace nivora::shell {
namespace {

// How one side's first port may be used, decided from its buffers.
struct PortChannels {
    float* const* data = nullptr;
    std::uint32_t count = 0;
};

bool resolve_port(const clap_audio_buffer_t* buffers, std::uint32_t port_count, PortChannels& out,
                  ProcessError& error) {
    out = {};
    if (port_count == 0 || buffers == nullptr) return true;
    const clap_audio_buffer_t& port = buffers[0];
    if (port.data32 != nullptr) {
        if (port.channel_count > 2) {
            error = {"only stereo frames exist: a port has more than two channels", true, {}};
            return false;
        }
        out = {port.data32, port.channel_count};
        return true;
    }
    if (port.data64 != nullptr) {
        error = {"Unsupported channel type - only f32 channels are supported", false, {}};
        return false;
    }
    if (port.channel_count > 0) {
        error = {"Invalid port channels buffers: both the data32 and data64 pointers were null", false, {}};
        return false;
    }
    return true;
}

} // namespace

AudioProcessor::AudioProcessor(AudioProcessorParts parts)
    : host_(parts.host), fields_(std::move(parts.fields)), queue_consumer_(std::move(parts.queue_consumer)),
      tempo_(std::move(parts.tempo)), editor_open_(std::move(parts.editor_open)),
      engine_reset_(std::move(parts.engine_reset)), host_info_(std::move(parts.host_info)),
      engine_(std::move(parts.engine)), spectrum_sender_(std::move(parts.spectrum_sender)),
      frame_flags_(*editor_open_, *engine_reset_) {
    const auto& ends = fields_.ends();
    for (std::size_t i = 0; i < ends.size(); ++i) samples_[i] = {ends[i].base(), ends[i].modulation()};
}

bool AudioProcessor::apply_param_event(const clap_event_header_t& header) {
    if (header.space_id != CLAP_CORE_EVENT_SPACE_ID) return false;
    if (header.type == CLAP_EVENT_PARAM_VALUE) {
        const auto& e = reinterpret_cast<const clap_event_param_value_t&>(header);
        if (FieldEnd* field = fields_.field_by_id(e.param_id)) field->set_base(e.value);
        marks_may_be_set_ = true;
        return true;
    }
    if (header.type == CLAP_EVENT_PARAM_MOD) {
        const auto& e = reinterpret_cast<const clap_event_param_mod_t&>(header);
        if (FieldEnd* field = fields_.field_by_id(e.param_id)) field->set_modulation(e.amount);
        marks_may_be_set_ = true;
        return true;
    }
    return false;
}

void AudioProcessor::take_changed_params() {
    changed_ids_.clear();
    if (!marks_may_be_set_) return;
    marks_may_be_set_ = false;
    auto& ends = fields_.ends();
    for (std::size_t i = 0; i < ends.size(); ++i) {
        if (!ends[i].take_changed()) continue;
        samples_[i] = {ends[i].base(), ends[i].modulation()};
        changed_ids_.push_back(ends[i].id());
    }
}

bool AudioProcessor::run_frames(const clap_process_t& process, std::uint32_t from, std::uint32_t to,
                                ProcessError& error) {
    if (from >= to) return true;
    PortChannels in, out;
    if (!resolve_port(process.audio_inputs, process.audio_inputs_count, in, error)) return false;
    if (!resolve_port(process.audio_outputs, process.audio_outputs_count, out, error)) return false;
    SpectrumSender* sink = spectrum_sender_ ? &*spectrum_sender_ : nullptr;

    // No event falls inside [from, to), so every changed mark is taken before its first frame and
    // the frames share one parameter state: the engine processor runs them as one stretch.
    take_changed_params();
    auto result = engine_.process_run(in.data, in.count, out.data, out.count, from, to - from, samples_,
                                      std::span<const std::uint32_t>(changed_ids_.begin(), changed_ids_.size()),
                                      frame_flags_, sink);
    if (!result) {
        error = {nullptr, false, result.error()};
        return false;
    }
    return true;
}

clap_process_status AudioProcessor::process(const clap_process_t& process, ProcessError& error) {
    bool call_main_thread = false;

    // 1. The transport must really be one.
    const clap_event_transport_t* transport = process.transport;
    if (transport != nullptr) {
        if (transport->header.space_id != CLAP_CORE_EVENT_SPACE_ID) {
            error = {"CLAP Event mismatch: expected core event space (ID 0), got a non-core event space instead.", true, {}};
            return CLAP_PROCESS_ERROR;
        }
        if (transport->header.type != CLAP_EVENT_TRANSPORT) {
            error = {"CLAP Event mismatch: got a different event ID from expected", true, {}};
            return CLAP_PROCESS_ERROR;
        }
    }
    // 2. The editor's gestures and values go to the host.
    if (queue_consumer_.drain_param_events(process.out_events)) call_main_thread = true;
    // 3. The editor's newest values.
    if (!fields_.poll_all().empty()) marks_may_be_set_ = true;

    // 4. Batches of events that share a time, each applied before the frames it covers.
    const clap_input_events_t* events = process.in_events;
    const std::uint32_t event_count =
        events != nullptr && events->size != nullptr && events->get != nullptr ? events->size(events) : 0;
    const std::uint32_t frames = process.frames_count;
    std::uint32_t next_frame = 0;
    std::uint32_t e = 0;
    while (e < event_count) {
        const clap_event_header_t* first = events->get(events, e);
        if (first == nullptr) {
            ++e;
            continue;
        }
        const std::uint32_t time = first->time;
        if (time > frames) {
            error = {"event time beyond the end of the block", true, {}};
            return CLAP_PROCESS_ERROR;
        }
        // Times that go backwards start where the previous batch ended.
        const std::uint32_t batch_start = std::max(time, next_frame);
        if (!run_frames(process, next_frame, batch_start, error)) return CLAP_PROCESS_ERROR;
        next_frame = batch_start;
        for (; e < event_count; ++e) {
            const clap_event_header_t* header = events->get(events, e);
            if (header == nullptr) continue;
            if (header->time != time) break;
            if (apply_param_event(*header)) call_main_thread = true;
            if (header->space_id == CLAP_CORE_EVENT_SPACE_ID && header->type == CLAP_EVENT_TRANSPORT) {
                transport = reinterpret_cast<const clap_event_transport_t*>(header);
            }
        }
    }
    if (!run_frames(process, next_frame, frames, error)) return CLAP_PROCESS_ERROR;

    // 5. Tempo, whatever the transport flags say.
    if (transport != nullptr && tempo_->exchange_changed(transport->tempo)) call_main_thread = true;
    // 6. Let the main thread pick up what changed.
    if (call_main_thread && host_->request_callback != nullptr) host_->request_callback(host_);
    return frames > 0 ? CLAP_PROCESS_CONTINUE_IF_NOT_QUIET : CLAP_PROCESS_CONTINUE;
}

void AudioProcessor::flush(const clap_input_events_t* in_events, const clap_output_events_t* out_events) {
    bool call_main_thread = false;
    const std::uint32_t count =
        in_events != nullptr && in_events->size != nullptr && in_events->get != nullptr ? in_events->size(in_events) : 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const clap_event_header_t* header = in_events->get(in_events, i);
        if (header != nullptr && apply_param_event(*header)) call_main_thread = true;
    }
    if (queue_consumer_.drain_param_events(out_events)) call_main_thread = true;
    if (!fields_.poll_all().empty()) marks_may_be_set_ = true;
    if (call_main_thread && host_->request_callback != nullptr) host_->request_callback(host_);
}

} // namespace nivora::shell
