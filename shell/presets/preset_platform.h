// The operating-system services the presets use, gathered so that tests can replace them:
// the popup menu, the save dialog, the folder opener and the editor's window.
#pragma once

#include "framework/result.h"
#include "platform/native_menu.h"
#include "platform/save_dialog.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace nivora::shell {

class MainThread;

struct PresetPlatform {
    // Null where the platform has none yet: the menu is then not shown and saving reports it.
    std::shared_ptr<platform::NativeMenu> menu;
    std::shared_ptr<platform::SaveDialog> save_dialog;
    // Opens a folder in the system's file browser without waiting for it.
    std::function<Result<Unit>(const std::filesystem::path&)> open_folder;
    // The editor's native window, 0 while there is none.
    std::function<std::uintptr_t(MainThread&)> editor_window;
};

// [main thread] The services of the running system, or the replacement a test set.
PresetPlatform preset_platform();

// [main thread] Replaces the services for instances built from now on; nothing restores the
// system's.
void set_preset_platform_for_tests(std::optional<PresetPlatform> replacement);

} // namespace nivora::shell
