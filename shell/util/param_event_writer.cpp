/*
 * Builds a CLAP gesture or value event on the stack from a ParamEvent and offers it once to the
 * host's output list. A refusal is only logged through the realtime log path; nothing retries.
 */
#include "shell/util/param_event_writer.h"

#include "framework/log/logger.h"

namespace nivora::shell {
namespace {

// These pin the sizes the header documents, so the size written into each header matches the
// struct handed over.
static_assert(sizeof(clap_event_param_gesture_t) == 20);
static_assert(sizeof(clap_event_param_value_t) == 56);

// The fields are size, time 0, the core space, the event type and flags 0.
clap_event_header_t header(std::uint32_t size, std::uint16_t type) {
    return clap_event_header_t{size, 0, CLAP_CORE_EVENT_SPACE_ID, type, 0};
}

// A null list or a null try_push counts as a refusal without any call.
bool offer(const clap_output_events_t* out_events, const clap_event_header_t* event) {
    return out_events != nullptr && out_events->try_push != nullptr &&
           out_events->try_push(out_events, event);
}

} // namespace

void write_param_event(const clap_output_events_t* out_events, const ParamEvent& event) {
    bool accepted = false;
    if (event.kind == ParamEventKind::Value) {
        clap_event_param_value_t value{};
        value.header = header(sizeof value, CLAP_EVENT_PARAM_VALUE);
        value.param_id = event.param_id;
        value.cookie = nullptr;
        // In CLAP, -1 in these four fields is the wildcard, so the value applies to the parameter
        // as a whole.
        value.note_id = -1;
        value.port_index = -1;
        value.channel = -1;
        value.key = -1;
        value.value = event.value;
        accepted = offer(out_events, &value.header);
    } else {
        clap_event_param_gesture_t gesture{};
        // Any kind other than Value or GestureBegin is sent as a gesture end.
        gesture.header = header(sizeof gesture, event.kind == ParamEventKind::GestureBegin
                                                    ? CLAP_EVENT_PARAM_GESTURE_BEGIN
                                                    : CLAP_EVENT_PARAM_GESTURE_END);
        gesture.param_id = event.param_id;
        accepted = offer(out_events, &gesture.header);
    }
    // enabled is checked first, so a refusal costs no log work when warnings are off.
    if (!accepted && log::enabled(log::Level::Warn)) {
        log::write_realtime(log::Level::Warn, "vesk_plugin::shell::util",
                            "CLAP output event queue full, event dropped");
    }
}

} // namespace nivora::shell
