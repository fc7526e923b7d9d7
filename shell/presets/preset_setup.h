// Building an instance's presets and undo history at init (steps I6 and I7).
#pragma once

#include "framework/io/directories.h"
#include "shell/presets/preset_platform.h"

#include <chrono>
#include <filesystem>

namespace nivora::shell {

class MainThread;

// [main thread] I6: the preset folder, created with its parents. A failure is logged as
// "Error creating preset directory: {error}" and init goes on; a folder that cannot even be
// determined comes back empty (the instance then has no presets on disk).
std::filesystem::path create_preset_folder(const io::FolderQueries& folders);
// The same for the running system's folders.
std::filesystem::path create_preset_folder();

// [main thread] I7: the preset module (scanning at once) with its "PresetMeta" domain and the
// undo module, linked to each other and installed into the tick; requests "Init Preset.nvr"
// for the construction tick when it exists. Needs `main.host_extensions.undo` asked already.
void install_presets_and_undo(MainThread& main, std::filesystem::path folder,
                              PresetPlatform platform,
                              std::chrono::milliseconds scan_period = std::chrono::seconds(5));

} // namespace nivora::shell
