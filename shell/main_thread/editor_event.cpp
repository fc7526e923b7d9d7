/*
 * Builds each editor event's name and JSON detail. Each function starts a fresh writer, writes one
 * object with its members in a fixed order, and hands the text over through take(). The
 * state-pushed event carries no detail, and domain events take both name and detail from the
 * domain.
 */
#include "shell/main_thread/editor_event.h"

#include "framework/json/json_writer.h"

namespace nivora::shell::editor_events {

EditorEvent parameter_value(std::uint32_t id, double base, double modulation) {
    json::JsonWriter detail;
    detail.begin_object()
        .key("id")
        .unsigned_integer(id)
        .key("base")
        .number(base)
        .key("mod")
        .number(modulation)
        .end_object();
    return {"VeskPlugin__ParameterValue", detail.take()};
}

EditorEvent property_value(std::uint32_t id, const nlohmann::json& value) {
    json::JsonWriter detail;
    detail.begin_object().key("id").unsigned_integer(id).key("value").value(value).end_object();
    return {"VeskPlugin__PropertyValue", detail.take()};
}

EditorEvent transport(double tempo) {
    json::JsonWriter detail;
    detail.begin_object().key("tempo").number(tempo).end_object();
    return {"VeskPlugin__Transport", detail.take()};
}

EditorEvent error(std::uint32_t id, std::string_view message) {
    json::JsonWriter detail;
    detail.begin_object()
        .key("id")
        .unsigned_integer(id)
        .key("message")
        .string(message)
        .end_object();
    return {"VeskPlugin__Error", detail.take()};
}

EditorEvent audio_state(std::optional<double> sample_rate) {
    json::JsonWriter detail;
    // "activated" only reflects whether a rate is present, and "sampleRate" is written only then.
    // A rate gives {"activated":true,"sampleRate":…}, while nothing gives {"activated":false}.
    detail.begin_object().key("activated").boolean(sample_rate.has_value());
    if (sample_rate) detail.key("sampleRate").number(*sample_rate);
    detail.end_object();
    return {"VeskPlugin__AudioState", detail.take()};
}

// No writer is used here: the detail is absent, not an empty object.
EditorEvent state_pushed() {
    return {"VeskPlugin__StatePushed", std::nullopt};
}

// Both the name and the detail come from the domain itself, so this file adds no members of its
// own.
EditorEvent domain(const state::StateDomain& domain) {
    return {domain.editor_event_name(), domain.editor_detail()};
}

} // namespace nivora::shell::editor_events
