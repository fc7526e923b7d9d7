/*
 * Builds the C-callable CLAP event lists a test hands to a plug-in. InputEvents keeps each queued
 * event as its own byte copy and serves them by index, while OutputEvents copies whatever the
 * plug-in pushes into fixed 128-byte slots up to a capacity. StereoBuffers owns the sample memory
 * behind one input and one output audio port. Each list's ctx points back at its owning object,
 * and its callbacks find their state through that pointer. StereoBuffers::process then bundles the
 * buffers and both lists into one clap_process_t.
 */
#include "tests/host/event_lists.h"

#include <algorithm>

namespace nivora::testing {

InputEvents::InputEvents() {
    list_.ctx = this;
    list_.size = [](const clap_input_events_t* l) {
        return static_cast<uint32_t>(static_cast<const InputEvents*>(l->ctx)->events_.size());
    };
    list_.get = [](const clap_input_events_t* l, uint32_t i) -> const clap_event_header_t* {
        auto* self = static_cast<const InputEvents*>(l->ctx);
        // An index past the end, or the one set by answer_null_at, yields null; with the default
        // maximum marker no real index reaches it.
        if (i >= self->events_.size() || i == self->null_at_) return nullptr;
        return reinterpret_cast<const clap_event_header_t*>(self->events_[i].data());
    };
}

void InputEvents::add_param_value(clap_id id, double value, uint32_t time) {
    clap_event_param_value_t e{};
    e.header = {sizeof e, time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
    e.param_id = id;
    // -1 in note_id, port_index, channel and key is the CLAP wildcard, so the event addresses the
    // parameter as a whole.
    e.note_id = -1;
    e.port_index = -1;
    e.channel = -1;
    e.key = -1;
    e.value = value;
    add(e);
}

void InputEvents::add_param_mod(clap_id id, double amount, uint32_t time) {
    clap_event_param_mod_t e{};
    e.header = {sizeof e, time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_MOD, 0};
    e.param_id = id;
    e.note_id = -1;
    e.port_index = -1;
    e.channel = -1;
    e.key = -1;
    e.amount = amount;
    add(e);
}

OutputEvents::OutputEvents(std::size_t capacity) : capacity_(capacity) {
    events.reserve(std::min<std::size_t>(capacity, 4096));
    list_.ctx = this;
    list_.try_push = [](const clap_output_events_t* l, const clap_event_header_t* e) {
        auto* self = static_cast<OutputEvents*>(l->ctx);
        if (self->events.size() >= self->capacity_) {
            ++self->refused;
            return false;
        }
        // An event larger than a slot is refused without being counted in refused. A smaller one
        // fills the front of a slot that emplace_back has zeroed.
        if (e->size > sizeof(StoredEvent)) return false;
        StoredEvent& stored = self->events.emplace_back();
        std::memcpy(stored.data(), e, e->size);
        return true;
    };
}

StereoBuffers::StereoBuffers(uint32_t frames, uint32_t in_channels, uint32_t out_channels)
    : in(in_channels, std::vector<float>(frames)), out(out_channels, std::vector<float>(frames)) {
    for (auto& c : in) in_ptrs.push_back(c.data());
    for (auto& c : out) out_ptrs.push_back(c.data());
    input.data32 = in_ptrs.data();
    input.channel_count = in_channels;
    output.data32 = out_ptrs.data();
    output.channel_count = out_channels;
}

clap_process_t StereoBuffers::process(uint32_t frames, const clap_input_events_t* in_events,
                                      const clap_output_events_t* out_events) {
    clap_process_t p{};
    p.steady_time = -1;
    p.frames_count = frames;
    p.audio_inputs = &input;
    p.audio_outputs = &output;
    p.audio_inputs_count = 1;
    p.audio_outputs_count = 1;
    p.in_events = in_events;
    p.out_events = out_events;
    return p;
}

} // namespace nivora::testing
