// A host output event list for tests: records every offered event, accepting or refusing all.
#pragma once

#include <clap/all.h>
#include <cstdint>
#include <cstring>
#include <vector>

namespace nivora::shell::testing {

// Flat copy of one offered event; members other than header and param_id stay zero for gesture
// events.
struct OfferedEvent {
    clap_event_header_t header{};
    std::uint32_t param_id = 0;
    void* cookie = nullptr;
    std::int32_t note_id = 0;
    std::int16_t port_index = 0;
    std::int16_t channel = 0;
    std::int16_t key = 0;
    double value = 0.0;
};

class RecordingOutput {
  public:
    // ctx points back at this object so the static try_push can find it, which is why copying is
    // disabled.
    explicit RecordingOutput(bool accept = true) : accept_(accept) {
        list_.ctx = this;
        list_.try_push = &RecordingOutput::try_push;
    }
    RecordingOutput(const RecordingOutput&) = delete;
    RecordingOutput& operator=(const RecordingOutput&) = delete;

    const clap_output_events_t* list() const { return &list_; }
    const std::vector<OfferedEvent>& offered() const { return offered_; }
    void clear() { offered_.clear(); }

  private:
    // Records the event before answering, so a refusing list still shows what was offered; the
    // answer is accept_.
    static bool try_push(const clap_output_events_t* list, const clap_event_header_t* header) {
        auto* self = static_cast<RecordingOutput*>(list->ctx);
        OfferedEvent e;
        e.header = *header;
        if (header->type == CLAP_EVENT_PARAM_VALUE) {
            clap_event_param_value_t v;
            // Copies the whole event out of the bytes behind the header instead of casting the
            // pointer; any type other than param value is read as a gesture.
            std::memcpy(&v, header, sizeof v);
            e.param_id = v.param_id;
            e.cookie = v.cookie;
            e.note_id = v.note_id;
            e.port_index = v.port_index;
            e.channel = v.channel;
            e.key = v.key;
            e.value = v.value;
        } else {
            clap_event_param_gesture_t g;
            std::memcpy(&g, header, sizeof g);
            e.param_id = g.param_id;
        }
        self->offered_.push_back(e);
        return self->accept_;
    }

    clap_output_events_t list_{};
    bool accept_;
    std::vector<OfferedEvent> offered_;
};

} // namespace nivora::shell::testing
