// The preset folder as the scan found it, and the relative paths of its presets.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nivora::io {

// A preset's path relative to the preset folder: its folder names, then its file name (with
// extension), each as UTF-8.
using PresetPath = std::vector<std::string>;

// One folder: its sub-folders and its preset file names, both in scan order (raw name bytes).
struct PresetFolderNode {
    std::string name;
    std::vector<PresetFolderNode> folders;
    std::vector<std::string> files;

    // True when this folder or any folder below it holds a preset file.
    bool holds_presets() const;

    bool operator==(const PresetFolderNode&) const = default;
};

// Every preset of the tree as a path relative to its root, in tree order.
std::vector<PresetPath> flatten(const PresetFolderNode& root);

// A file name cut at its first "." ("Init Preset.nvr" gives "Init Preset").
std::string_view name_before_first_dot(std::string_view file_name);

// UTF-8 names to a file system path and back. A name that is not valid Unicode has no UTF-8 form.
std::filesystem::path path_from_utf8(std::string_view utf8);
std::optional<std::string> utf8_from_path(const std::filesystem::path& path);

// `folder` joined with every component.
std::filesystem::path join(const std::filesystem::path& folder, const PresetPath& components);

} // namespace nivora::io
