/*
 * Turns a preset folder tree into nested menu items and maps a chosen item's id back to a relative
 * preset path. A file item's id is the menu prefix followed by its path components joined with the
 * separator. preset_from_menu_id reverses that and refuses any component that could step out of
 * the folder or redirect the path.
 */
#include "shell/presets/preset_menu.h"

namespace nivora::shell {
namespace {

// With prefix P and separator S, the path [Bass, Deep.nvr] gives "PBassSDeep.nvr".
std::string menu_id(const io::PresetPath& path) {
    std::string id(preset_menu_prefix);
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (i > 0) id += preset_menu_separator;
        id += path[i];
    }
    return id;
}

platform::MenuItem file_item(io::PresetPath path) {
    platform::MenuItem item;
    // The label drops everything from the first dot on, so "Deep.v2.nvr" shows as "Deep".
    item.text = std::string(io::name_before_first_dot(path.back()));
    item.id = menu_id(path);
    return item;
}

// In each folder, the default preset comes first (only at the root), then subfolders, then the
// remaining files, each group in the node's own order. `prefix` is pushed and popped around each
// step, so it is back to its entry value on return.
void add_folder_items(const io::PresetFolderNode& node, io::PresetPath& prefix,
                      std::vector<platform::MenuItem>& items, std::string_view default_name) {
    // Only the top level looks for the default name; a file of that name in a subfolder is listed
    // like any other.
    const bool root = prefix.empty();
    const auto is_default = [&](const std::string& file) {
        return root && io::name_before_first_dot(file) == default_name;
    };
    for (const std::string& file : node.files) {
        if (is_default(file)) {
            prefix.push_back(file);
            items.push_back(file_item(prefix));
            prefix.pop_back();
        }
    }
    for (const io::PresetFolderNode& folder : node.folders) {
        // Folders whose holds_presets is false are left out, so they add no submenu.
        if (!folder.holds_presets()) continue;
        platform::MenuItem submenu;
        submenu.text = folder.name;
        prefix.push_back(folder.name);
        // The recursion fills the submenu's children with the prefix extended by this folder's
        // name, so nested ids carry the full path.
        add_folder_items(folder, prefix, submenu.children, default_name);
        prefix.pop_back();
        items.push_back(std::move(submenu));
    }
    for (const std::string& file : node.files) {
        // Defaults were already listed first, so each root default appears once.
        if (is_default(file)) continue;
        prefix.push_back(file);
        items.push_back(file_item(prefix));
        prefix.pop_back();
    }
}

// A single file or folder name: nothing the file system would read as a separator, a drive or
// a step up.
bool plain_name(std::string_view component) {
    // Empty, "." and ".." are refused, so an id with a doubled separator or a step up fails.
    if (component.empty() || component == "." || component == "..") return false;
#if defined(_WIN32)
    // The explicit length keeps the NUL inside the set; without it the view would end at the NUL.
    const std::string_view forbidden("/\\:\0", 4);
#else
    const std::string_view forbidden("/\0", 2);
#endif
    return component.find_first_of(forbidden) == std::string_view::npos;
}

} // namespace

std::vector<platform::MenuItem> build_preset_menu(const io::PresetFolderNode& tree,
                                                  std::string_view default_name) {
    std::vector<platform::MenuItem> items;
    // A tree with no presets gives one disabled placeholder item instead of an empty menu.
    if (!tree.holds_presets()) {
        platform::MenuItem none;
        none.text = std::string(no_presets_text);
        none.enabled = false;
        items.push_back(std::move(none));
        return items;
    }
    io::PresetPath prefix;
    add_folder_items(tree, prefix, items, default_name);
    return items;
}

std::optional<io::PresetPath> preset_from_menu_id(std::string_view id) {
    // An id without the prefix comes from another menu and is refused.
    if (!id.starts_with(preset_menu_prefix)) return std::nullopt;
    std::string_view rest = id.substr(preset_menu_prefix.size());
    io::PresetPath path;
    while (true) {
        // When no separator remains, cut is npos and substr takes the rest as the last component;
        // a trailing separator leaves an empty last component, which plain_name rejects.
        const std::size_t cut = rest.find(preset_menu_separator);
        const std::string_view component = rest.substr(0, cut);
        if (!plain_name(component)) return std::nullopt;
        path.emplace_back(component);
        if (cut == std::string_view::npos) break;
        rest = rest.substr(cut + preset_menu_separator.size());
    }
    return path;
}

} // namespace nivora::shell
