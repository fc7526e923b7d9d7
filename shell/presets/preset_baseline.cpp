/*
 * Converts a preset baseline snapshot to and from its JSON payload. Encoding writes the three keys
 * in a fixed order. Decoding rejects a payload that lacks a key or holds the wrong type, and
 * returns the first problem it finds.
 */
#include "shell/presets/preset_baseline.h"

#include "framework/json/json_parse.h"
#include "framework/json/json_writer.h"

namespace nivora::shell {

PresetBaselineSnapshot make_snapshot(const state::PresetMeta& meta, std::uint64_t clean_hash) {
    // The clean hash comes from the caller and is paired with the meta's path and name as they
    // stand now.
    return {meta.path_in_preset_dir, meta.display_name, clean_hash};
}

state::Bytes encode_snapshot(const PresetBaselineSnapshot& snapshot) {
    json::JsonWriter writer;
    writer.begin_object().key("path_in_preset_dir");
    // An absent path is written as JSON null rather than left out, because the decoder requires
    // the key.
    if (snapshot.path_in_preset_dir) {
        writer.string(*snapshot.path_in_preset_dir);
    } else {
        writer.null();
    }
    writer.key("display_name").string(snapshot.display_name);
    // Written as an unsigned integer, so all 64 bits survive and the decoder's unsigned check
    // passes.
    writer.key("clean_content_hash").unsigned_integer(snapshot.clean_content_hash);
    writer.end_object();
    const std::string& text = writer.text();
    return state::Bytes(text.begin(), text.end());
}

Result<PresetBaselineSnapshot> decode_snapshot(const state::Bytes& payload) {
    using R = Result<PresetBaselineSnapshot>;
    // A parse failure is returned with the parser's own text.
    auto parsed = json::parse_json(state::as_text(payload));
    if (!parsed) return R::failure(parsed.error());
    const nlohmann::json& value = *parsed;
    if (!value.is_object()) return R::failure("expected an object");
    PresetBaselineSnapshot snapshot;
    const auto path = value.find("path_in_preset_dir");
    // The key must be present even when its value is null; a missing key fails while null gives an
    // empty path.
    if (path == value.end()) return R::failure("missing field path_in_preset_dir");
    if (path->is_string()) {
        snapshot.path_in_preset_dir = path->get<std::string>();
    } else if (!path->is_null()) {
        return R::failure("path_in_preset_dir must be a string or null");
    }
    const auto name = value.find("display_name");
    if (name == value.end()) return R::failure("missing field display_name");
    if (!name->is_string()) return R::failure("display_name must be a string");
    snapshot.display_name = name->get<std::string>();
    const auto hash = value.find("clean_content_hash");
    if (hash == value.end()) return R::failure("missing field clean_content_hash");
    // nlohmann::json stores non-negative integers read from text as unsigned, so 5 passes while
    // -5, 5.0 or "5" fail.
    if (!hash->is_number_unsigned())
        return R::failure("clean_content_hash must be an unsigned integer");
    snapshot.clean_content_hash = hash->get<std::uint64_t>();
    // Any keys other than these three are ignored.
    return snapshot;
}

} // namespace nivora::shell
