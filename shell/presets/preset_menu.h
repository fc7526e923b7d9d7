// The preset selection menu: built from the scanned tree, and its item ids read back.
#pragma once

#include "framework/io/file/preset_tree.h"
#include "platform/native_menu.h"

#include <optional>
#include <string_view>
#include <vector>

namespace nivora::shell {

inline constexpr std::string_view preset_menu_prefix = "PRESET:";
inline constexpr std::string_view preset_menu_separator = "/\\";
inline constexpr std::string_view no_presets_text = "No presets found";

// With no preset anywhere in the tree: one disabled "No presets found". Otherwise, per folder
// (root first): at the root only the default preset's item first, then a submenu per
// sub-folder that holds presets, then the remaining files, each in tree order. An item shows its
// file name cut at the first "." and its id is "PRESET:" and the path joined by "/\".
std::vector<platform::MenuItem> build_preset_menu(const io::PresetFolderNode& tree,
                                                  std::string_view default_name);

// The relative path a preset item id names, or nothing for another menu's id. The id comes from
// outside the preset module (a process-wide channel), so only plain names pass: no empty
// component, no "." or "..", no separator or NUL inside a component.
std::optional<io::PresetPath> preset_from_menu_id(std::string_view id);

} // namespace nivora::shell
