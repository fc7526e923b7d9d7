#include "shell/audio_thread/audio_processor.h"

#include <algorithm>

namespace nivora::shell {
namespace {

// The size an event must have for us to read it as its type; 0 for events read no further than
// their header.
std::uint32_t needed_size(const clap_event_header_t& header) {
    if (header.space_id != CLAP_CORE_EVENT_SPACE_ID) return 0;
    switch (header.type) {
    case CLAP_EVENT_PARAM_VALUE:
        return sizeof(clap_event_param_value_t);
    case CLAP_EVENT_PARAM_MOD:
        return sizeof(clap_event_param_mod_t);
    case CLAP_EVENT_TRANSPORT:
        return sizeof(clap_event_transport_t);
    default:
        return 0;
    }
}

bool is_transport(const clap_event_header_t& header) {
    return header.space_id == CLAP_CORE_EVENT_SPACE_ID && header.type == CLAP_EVENT_TRANSPORT;
}

std::uint32_t event_count(const clap_input_events_t* list) {
    return list != nullptr && list->size != nullptr && list->get != nullptr ? list->size(list) : 0;
}

} // namespace

AudioProcessor::AudioProcessor(AudioProcessorParts parts)
    : host_(parts.host), fields_(std::move(parts.fields)), queue_consumer_(std::move(parts.queue_consumer)),
      tempo_(std::move(parts.tempo)), editor_open_(std::move(parts.editor_open)),
      engine_reset_(std::move(parts.engine_reset)), host_info_(std::move(parts.host_info)),
      engine_(std::move(parts.engine)), spectrum_sender_(std::move(parts.spectrum_sender)),
      frame_flags_(*editor_open_, *engine_reset_), tail_(std::move(parts.tail)),
      tail_bank_(parts.tail_bank), host_tail_(parts.host_tail),
      tail_unreported_(parts.tail_changed_at_activation) {
    const auto& ends = fields_.ends();
    for (std::size_t i = 0; i < ends.size(); ++i) samples_[i] = {ends[i].base(), ends[i].modulation()};
    // Activation computed the answer from these values.
    tail_length_ = samples_[product::param_slot::length];
    tail_tone_ = samples_[product::param_slot::tone];
}

void AudioProcessor::update_tail() {
    const product::ParamSample& length = samples_[product::param_slot::length];
    const product::ParamSample& tone = samples_[product::param_slot::tone];
    const auto same = [](const product::ParamSample& a, const product::ParamSample& b) {
        return a.value == b.value && a.modulation == b.modulation;
    };
    if (!same(length, tail_length_) || !same(tone, tail_tone_)) {
        tail_length_ = length;
        tail_tone_ = tone;
        if (tail_->store(product::tail_samples(samples_, tail_bank_))) tail_unreported_ = true;
    }
    if (!tail_unreported_) return;
    tail_unreported_ = false;
    if (host_tail_ != nullptr) host_tail_->changed(host_);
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

AudioProcessor::BlockPorts AudioProcessor::resolve_ports(const clap_process_t& process,
                                                         bool& call_main_thread) {
    BlockPorts ports;
    // An unusable input is silence: the output is still there to carry the tail and the mix, and
    // failing the block would silence the track for a fault the listener never hears.
    if (process.audio_inputs_count > 0 && process.audio_inputs != nullptr) {
        const clap_audio_buffer_t& port = process.audio_inputs[0];
        if (port.data32 != nullptr) {
            if (port.channel_count > 2) note(HostQuirk::InputTooWide, call_main_thread);
            ports.in = {port.data32, std::min<std::uint32_t>(port.channel_count, 2)};
        } else if (port.data64 != nullptr) {
            note(HostQuirk::InputOnly64, call_main_thread);
        } else if (port.channel_count > 0) {
            note(HostQuirk::InputWithoutBuffers, call_main_thread);
        }
    }
    // Without 32-bit output buffers there is nowhere to put the block.
    if (process.audio_outputs_count > 0 && process.audio_outputs != nullptr) {
        const clap_audio_buffer_t& port = process.audio_outputs[0];
        if (port.data32 != nullptr) {
            if (port.channel_count > 2) note(HostQuirk::OutputTooWide, call_main_thread);
            ports.out = {port.data32, std::min<std::uint32_t>(port.channel_count, 2)};
        } else if (port.data64 != nullptr) {
            ports.output_error = "Unsupported channel type - only f32 channels are supported";
        } else if (port.channel_count > 0) {
            ports.output_error =
                "Invalid port channels buffers: both the data32 and data64 pointers were null";
        }
    }
    return ports;
}

bool AudioProcessor::run_frames(const BlockPorts& ports, std::uint32_t from, std::uint32_t to,
                                ProcessError& error) {
    if (from >= to || ports.output_error != nullptr) return true;
    SpectrumSender* sink = spectrum_sender_ ? &*spectrum_sender_ : nullptr;

    // No event falls inside [from, to), so every changed mark is taken before its first frame and
    // the frames share one parameter state: the engine processor runs them as one stretch.
    take_changed_params();
    auto result = engine_.process_run(
        ports.in.data, ports.in.count, ports.out.data, ports.out.count, from, to - from, samples_,
        std::span<const std::uint32_t>(changed_ids_.begin(), changed_ids_.size()), frame_flags_,
        sink);
    if (!result) {
        error = {nullptr, result.error()};
        return false;
    }
    return true;
}

const clap_event_header_t* AudioProcessor::next_event(const clap_input_events_t* list,
                                                      std::uint32_t count, std::uint32_t& e,
                                                      bool& call_main_thread) {
    while (e < count) {
        const clap_event_header_t* header = list->get(list, e++);
        if (header == nullptr) {
            note(HostQuirk::EventMissing, call_main_thread);
        } else if (header->size < needed_size(*header)) {
            // Reading it as its type would read past what the host gave us.
            note(HostQuirk::EventTooSmall, call_main_thread);
        } else {
            return header;
        }
    }
    return nullptr;
}

clap_process_status AudioProcessor::process(const clap_process_t& process, ProcessError& error) {
    bool call_main_thread = false;
    const std::uint32_t frames = process.frames_count;

    // 1. A transport whose header says it is something else is not read: the last tempo stays.
    const clap_event_transport_t* transport = process.transport;
    if (transport != nullptr && transport->header.space_id != CLAP_CORE_EVENT_SPACE_ID) {
        note(HostQuirk::TransportSpace, call_main_thread);
        transport = nullptr;
    } else if (transport != nullptr && transport->header.type != CLAP_EVENT_TRANSPORT) {
        note(HostQuirk::TransportType, call_main_thread);
        transport = nullptr;
    }
    // 2. The editor's gestures and values go to the host.
    if (queue_consumer_.drain_param_events(process.out_events)) call_main_thread = true;
    // 3. The editor's newest values.
    if (!fields_.poll_all().empty()) marks_may_be_set_ = true;

    // The buffers are decided once; a block without frames touches none and checks none.
    BlockPorts ports;
    if (frames > 0) ports = resolve_ports(process, call_main_thread);

    // 4. Batches of events that share a time, each applied before the frames it covers. Even when
    // the output cannot be written the events are applied, so automation stays where the host
    // put it.
    auto block_time = [&](const clap_event_header_t& header) {
        if (header.time <= frames) return header.time;
        note(HostQuirk::EventBeyondBlock, call_main_thread);
        return frames;
    };
    const clap_input_events_t* events = process.in_events;
    const std::uint32_t count = event_count(events);
    std::uint32_t e = 0;
    std::uint32_t next_frame = 0;
    const clap_event_header_t* event = next_event(events, count, e, call_main_thread);
    while (event != nullptr) {
        const std::uint32_t time = block_time(*event);
        // The frames before it have run already: it starts where the previous batch ended.
        if (time < next_frame) note(HostQuirk::EventOutOfOrder, call_main_thread);
        const std::uint32_t batch_start = std::max(time, next_frame);
        if (!run_frames(ports, next_frame, batch_start, error)) return CLAP_PROCESS_ERROR;
        next_frame = batch_start;
        do {
            if (apply_param_event(*event)) {
                call_main_thread = true;
            } else if (is_transport(*event)) {
                transport = reinterpret_cast<const clap_event_transport_t*>(event);
            }
            event = next_event(events, count, e, call_main_thread);
        } while (event != nullptr && block_time(*event) == time);
    }
    if (!run_frames(ports, next_frame, frames, error)) return CLAP_PROCESS_ERROR;
    // Channels beyond the two we produce get silence rather than whatever the host left there;
    // one that is really channel 0 or 1 under another index keeps our output.
    if (ports.out.count == 2 && ports.output_error == nullptr) {
        const clap_audio_buffer_t& port = process.audio_outputs[0];
        for (std::uint32_t c = 2; c < port.channel_count; ++c) {
            float* channel = port.data32[c];
            if (channel == nullptr || channel == port.data32[0] || channel == port.data32[1])
                continue;
            std::fill_n(channel, frames, 0.0f);
        }
    }

    // 5. The tail, for the values the block's frames ran with. Every change of Length or Tone
    // gets here, whichever side made it: the host's events above, and the main thread's (editor,
    // presets, undo, state loads) through the field ends polled in step 3.
    update_tail();

    // 6. Tempo, whatever the transport flags say.
    if (transport != nullptr && tempo_->exchange_changed(transport->tempo)) call_main_thread = true;
    // 7. Let the main thread pick up what changed, and print what the block logged.
    if (call_main_thread && host_->request_callback != nullptr) host_->request_callback(host_);
    if (ports.output_error != nullptr) {
        error = {ports.output_error, {}};
        return CLAP_PROCESS_ERROR;
    }
    return frames > 0 ? CLAP_PROCESS_CONTINUE_IF_NOT_QUIET : CLAP_PROCESS_CONTINUE;
}

void AudioProcessor::flush(const clap_input_events_t* in_events, const clap_output_events_t* out_events) {
    bool call_main_thread = false;
    const std::uint32_t count = event_count(in_events);
    std::uint32_t e = 0;
    while (const clap_event_header_t* header = next_event(in_events, count, e, call_main_thread)) {
        if (apply_param_event(*header)) call_main_thread = true;
    }
    if (queue_consumer_.drain_param_events(out_events)) call_main_thread = true;
    if (!fields_.poll_all().empty()) marks_may_be_set_ = true;
    if (call_main_thread && host_->request_callback != nullptr) host_->request_callback(host_);
}

} // namespace nivora::shell
