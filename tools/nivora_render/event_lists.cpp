/*
 * Wraps the caller's events and a drop-everything sink in CLAP's list structs, whose captureless
 * callbacks find their object through ctx. ctx holds this, so a list must stay at its address
 * while the plug-in uses it.
 */
#include "tools/nivora_render/event_lists.h"

namespace nivora::render {

InputEventList::InputEventList(std::span<const clap_event_param_value_t> events) : events_(events) {
    list_.ctx = this;
    list_.size = [](const clap_input_events_t* list) {
        return static_cast<uint32_t>(static_cast<const InputEventList*>(list->ctx)->events_.size());
    };
    list_.get = [](const clap_input_events_t* list, uint32_t index) -> const clap_event_header_t* {
        const auto& stored = static_cast<const InputEventList*>(list->ctx)->events_;
        return index < stored.size() ? &stored[index].header : nullptr;
    };
}

DroppingOutputEventList::DroppingOutputEventList() {
    list_.ctx = nullptr;
    list_.try_push = [](const clap_output_events_t*, const clap_event_header_t*) { return true; };
}

} // namespace nivora::render
