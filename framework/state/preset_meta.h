// The current preset's identity as the editor shows it and the host state keeps it.
#pragma once

#include "framework/json/json_writer.h"
#include "framework/result.h"
#include "framework/state/json_state_domain.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace nivora::state {

struct PresetMeta {
    // Relative to the preset folder, with the system's separators; nothing when the state did
    // not come from a file inside the preset folder. Raw bytes: ill-formed UTF-8 is written as
    // U+FFFD so that such a path never makes a save fail.
    std::optional<std::string> path_in_preset_dir;
    std::string display_name;
    bool dirty = false;

    bool operator==(const PresetMeta&) const = default;
};

// {"pathInPresetDir": string or null, "displayName": string, "dirty": bool}. On read a missing
// "pathInPresetDir" means null; the other two are required; other members are ignored.
template <>
struct JsonCodec<PresetMeta> {
    static void write(json::JsonWriter& writer, const PresetMeta& meta);
    static Result<PresetMeta> read(const nlohmann::json& value);
};

using PresetMetaDomain = JsonStateDomain<PresetMeta>;

} // namespace nivora::state
