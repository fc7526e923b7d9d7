// The factory bank on disk: "<preset folder>/Factory", written by the first instance that finds
// it missing. A user who keeps the folder keeps it as it is: presets deleted from it stay
// deleted; deleting the whole folder brings the bank back.
#pragma once

#include <filesystem>
#include <string_view>

namespace nivora::shell {

inline constexpr std::string_view factory_folder_name = "Factory";

// [main thread, init] Writes the factory bank (write_factory_folder) when the preset folder
// exists and holds nothing named "Factory". One status check when it does.
void install_factory_presets(const std::filesystem::path& preset_folder);

// [main thread] Saves every factory preset as the preset module saves a user's preset, into a
// temporary folder beside `target`, then renames that folder to `target`: `target` appears
// complete or not at all, and nothing in it is ever replaced. When `target` appeared meanwhile
// (another instance was quicker) the temporary folder is removed quietly. Any other failure is
// logged at error level as "Error writing factory presets: {error}".
void write_factory_folder(const std::filesystem::path& target);

} // namespace nivora::shell
