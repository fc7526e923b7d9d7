/*
 * Turns a scanned folder tree into relative preset paths and converts UTF-8 names to and from file
 * system paths. flatten walks the tree depth-first through flatten_into, reusing one prefix vector
 * for the folder names above the current node. join rebuilds a full path from such a relative
 * path, converting each component with path_from_utf8.
 */
#include "framework/io/file/preset_tree.h"

#include "framework/json/utf8.h"

namespace nivora::io {
namespace {

void flatten_into(const PresetFolderNode& node, PresetPath& prefix, std::vector<PresetPath>& out) {
    // Sub-folders are walked before this folder's own files, so a folder's files come after every
    // preset beneath its sub-folders.
    for (const PresetFolderNode& folder : node.folders) {
        prefix.push_back(folder.name);
        flatten_into(folder, prefix, out);
        // Popping restores the prefix to this folder's depth; without it, later siblings would
        // carry this folder's name.
        prefix.pop_back();
    }
    for (const std::string& file : node.files) {
        PresetPath path = prefix;
        path.push_back(file);
        out.push_back(std::move(path));
    }
}

} // namespace

bool PresetFolderNode::holds_presets() const {
    if (!files.empty()) return true;
    for (const PresetFolderNode& folder : folders) {
        if (folder.holds_presets()) return true;
    }
    return false;
}

std::vector<PresetPath> flatten(const PresetFolderNode& root) {
    std::vector<PresetPath> out;
    PresetPath prefix;
    // The root's own name never enters the prefix, so every path is relative to the root.
    flatten_into(root, prefix, out);
    return out;
}

std::string_view name_before_first_dot(std::string_view file_name) {
    // With no dot, find gives npos and substr keeps the whole name; a name starting with a dot
    // gives an empty string.
    return file_name.substr(0, file_name.find('.'));
}

std::filesystem::path path_from_utf8(std::string_view utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::optional<std::string> utf8_from_path(const std::filesystem::path& path) {
#if defined(_WIN32)
    // UTF-16 with an unpaired surrogate has no UTF-8 form.
    try {
        const std::u8string text = path.u8string();
        return std::string(text.begin(), text.end());
    } catch (...) {
        return std::nullopt;
    }
#else
    std::string text = path.native();
    // Outside Windows the native form is raw bytes, so any invalid UTF-8 sequence means the name
    // has no UTF-8 string.
    if (json::first_invalid_utf8(text)) return std::nullopt;
    return text;
#endif
}

std::filesystem::path join(const std::filesystem::path& folder, const PresetPath& components) {
    std::filesystem::path path = folder;
    for (const std::string& component : components)
        path /= path_from_utf8(component);
    return path;
}

} // namespace nivora::io
