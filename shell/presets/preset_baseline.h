// The preset baseline: the content hash of the sound as it was when the current preset was
// loaded or saved, and the snapshot of it that undo steps carry.
#pragma once

#include "framework/result.h"
#include "framework/state/byte_stream.h"
#include "framework/state/preset_meta.h"

#include <cstdint>
#include <optional>
#include <string>

namespace nivora::shell {

struct PresetBaseline {
    bool present = false;
    std::uint64_t clean_content_hash = 0;
};

// Payload of the "__vesk_plugin_preset_baseline" pseudo-domain: compact JSON
// {"path_in_preset_dir": string or null, "display_name": string, "clean_content_hash": u64}.
struct PresetBaselineSnapshot {
    std::optional<std::string> path_in_preset_dir;
    std::string display_name;
    std::uint64_t clean_content_hash = 0;

    bool operator==(const PresetBaselineSnapshot&) const = default;
};

PresetBaselineSnapshot make_snapshot(const state::PresetMeta& meta, std::uint64_t clean_hash);
state::Bytes encode_snapshot(const PresetBaselineSnapshot& snapshot);
// Snapshots come from saved projects and host undo deltas: every member is checked.
Result<PresetBaselineSnapshot> decode_snapshot(const state::Bytes& payload);

} // namespace nivora::shell
