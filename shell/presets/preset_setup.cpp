/*
 * Sets up an instance's presets at init. It creates the preset folder, then builds the preset and
 * undo modules, links them to each other, hands both to the tick, starts the scan and requests the
 * default preset. Folder errors are logged and do not stop init.
 */
#include "shell/presets/preset_setup.h"

#include "framework/log/logger.h"
#include "platform/folders.h"
#include "shell/main_thread/main_thread.h"
#include "shell/presets/preset_module.h"
#include "shell/undo/undo_module.h"

#include <system_error>

namespace nivora::shell {
namespace {
// Creating the folder is a step of init, whose records carry the main thread's target.
constexpr std::string_view log_target = "vesk_plugin::shell::main_thread";
}

std::filesystem::path create_preset_folder(const io::FolderQueries& folders) {
    auto folder = io::preset_folder(folders);
    // When the folder cannot be determined, an empty path is returned, which PresetModule reads as
    // having no folder.
    if (!folder) {
        log::write(log::Level::Error, log_target,
                   "Error creating preset directory: " + folder.error());
        return {};
    }
    std::error_code error;
    std::filesystem::create_directories(*folder, error);
    // A failed create still returns the path; scanning and loading then find nothing or report
    // their own errors.
    if (error)
        log::write(log::Level::Error, log_target,
                   "Error creating preset directory: " + error.message());
    return *folder;
}

std::filesystem::path create_preset_folder() {
    return create_preset_folder(platform::system_folders());
}

void install_presets_and_undo(MainThread& main, std::filesystem::path folder,
                              PresetPlatform platform, std::chrono::milliseconds scan_period) {
    auto undo = std::make_unique<UndoModule>(HostUndo{main.host, main.host_extensions.undo});
    auto presets = std::make_unique<PresetModule>(
        main.host, PresetModule::Options{std::move(folder), std::move(platform), scan_period});
    // The modules refer to each other by raw pointer; both are owned by the tick state after the
    // installs.
    presets->link_undo(undo.get());
    undo->link_presets(presets.get());
    undo->watch(presets->meta_domain());
    // The reference stays valid after the move, because only the unique_ptr moves, not the module.
    PresetModule& module = *presets;
    main.tick_state.install_presets(std::move(presets));
    main.tick_state.install_undo(std::move(undo));
    // Scanning and the default request come after installation, so the first tick already finds
    // the module with its pending load.
    module.start_scanning();
    module.request_default_preset();
}

} // namespace nivora::shell
