// Turns a ParamEvent into the CLAP output event the host receives.
#pragma once

#include "shell/util/param_event.h"

#include <clap/all.h>

namespace nivora::shell {

// [audio thread, or the main thread inside an inactive flush] Offers the event to the host's
// list: gestures as 20-byte clap_event_param_gesture, values as 56-byte clap_event_param_value
// with note id, port, channel and key -1; time 0, core space, flags 0. A refused event (or a
// list without try_push) is dropped with a warning through the lock-free log ring. No lock, no
// allocation.
void write_param_event(const clap_output_events_t* out_events, const ParamEvent& event);

} // namespace nivora::shell
