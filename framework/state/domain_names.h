// The names of the three domains an instance can have, in the order a blob holds them.
#pragma once

#include <string_view>

namespace nivora::state {

inline constexpr std::string_view fields_domain_name = "Fields";
inline constexpr std::string_view preset_meta_domain_name = "PresetMeta";
inline constexpr std::string_view undo_domain_name = "Undo";

// The undo history's pseudo-domain for the preset baseline snapshot.
inline constexpr std::string_view preset_baseline_snapshot_name = "__vesk_plugin_preset_baseline";

// True for the three names above (not the pseudo-domain).
constexpr bool is_known_domain_name(std::string_view name) {
    return name == fields_domain_name || name == preset_meta_domain_name ||
           name == undo_domain_name;
}

} // namespace nivora::state
