// Events raised in the editor document: a name and, for most, a JSON detail object. Numbers
// in the details use the pinned JSON format.
#pragma once

#include "framework/state/state_domain.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace nivora::shell {

struct EditorEvent {
    std::string name;
    std::optional<std::string> detail; // JSON text; none for "VeskPlugin__StatePushed"

    bool operator==(const EditorEvent&) const = default;
};

namespace editor_events {

// "VeskPlugin__ParameterValue" {"id", "base", "mod"}.
EditorEvent parameter_value(std::uint32_t id, double base, double modulation);
// "VeskPlugin__PropertyValue" {"id", "value"}.
EditorEvent property_value(std::uint32_t id, const nlohmann::json& value);
// "VeskPlugin__Transport" {"tempo"}.
EditorEvent transport(double tempo);
// "VeskPlugin__Error" {"id", "message"}.
EditorEvent error(std::uint32_t id, std::string_view message);
// "VeskPlugin__AudioState" {"activated": true, "sampleRate"} or {"activated": false}.
EditorEvent audio_state(std::optional<double> sample_rate);
// "VeskPlugin__StatePushed", no detail.
EditorEvent state_pushed();
// "StateDomain_" + name, with the domain's detail.
EditorEvent domain(const state::StateDomain& domain);

} // namespace editor_events
} // namespace nivora::shell
