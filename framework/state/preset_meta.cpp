/*
 * Converts PresetMeta to and from its JSON object: the writer emits the three keys in a fixed
 * order, and the reader checks each member's type and fails on the first bad one.
 */
#include "framework/state/preset_meta.h"

namespace nivora::state {

void JsonCodec<PresetMeta>::write(json::JsonWriter& writer, const PresetMeta& meta) {
    writer.begin_object().key("pathInPresetDir");
    if (meta.path_in_preset_dir) {
        writer.string(*meta.path_in_preset_dir);
    } else {
        // An absent path is written as JSON null, which the reader turns back into an empty
        // optional.
        writer.null();
    }
    writer.key("displayName").string(meta.display_name);
    writer.key("dirty").boolean(meta.dirty);
    writer.end_object();
}

Result<PresetMeta> JsonCodec<PresetMeta>::read(const nlohmann::json& value) {
    using R = Result<PresetMeta>;
    if (!value.is_object()) return R::failure("PresetMeta: expected an object");
    PresetMeta meta;
    // A missing key and an explicit null both leave the path empty; only a present, non-null value
    // must be a string.
    if (const auto path = value.find("pathInPresetDir"); path != value.end() && !path->is_null()) {
        if (!path->is_string())
            return R::failure("PresetMeta: pathInPresetDir must be a string or null");
        meta.path_in_preset_dir = path->get<std::string>();
    }
    const auto name = value.find("displayName");
    if (name == value.end()) return R::failure("PresetMeta: missing field displayName");
    if (!name->is_string()) return R::failure("PresetMeta: displayName must be a string");
    meta.display_name = name->get<std::string>();
    const auto dirty = value.find("dirty");
    if (dirty == value.end()) return R::failure("PresetMeta: missing field dirty");
    if (!dirty->is_boolean()) return R::failure("PresetMeta: dirty must be a boolean");
    meta.dirty = dirty->get<bool>();
    return meta;
}

} // namespace nivora::state
