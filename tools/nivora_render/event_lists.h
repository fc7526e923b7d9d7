// The two event lists of a process call: a fixed list of parameter value events going in, and
// an output list that accepts and drops whatever the plug-in sends back (nobody listens).
#pragma once

#include <clap/all.h>

#include <span>

namespace nivora::render {

class InputEventList {
public:
    // The events must outlive the list.
    explicit InputEventList(std::span<const clap_event_param_value_t> events);
    const clap_input_events_t* clap() const { return &list_; }

private:
    std::span<const clap_event_param_value_t> events_;
    clap_input_events_t list_{};
};

class DroppingOutputEventList {
public:
    DroppingOutputEventList();
    const clap_output_events_t* clap() const { return &list_; }

private:
    clap_output_events_t list_{};
};

} // namespace nivora::render
