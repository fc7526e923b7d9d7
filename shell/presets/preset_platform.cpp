/*
 * Gathers the services the preset module uses: a replacement set for tests when there is one,
 * otherwise the running system's. On Linux the menu and save dialog are remote objects shown by
 * the editor process. On Windows they are the Win32 ones. Elsewhere they stay null. The folder
 * opener and the editor-window query are set on every platform.
 */
#include "shell/presets/preset_platform.h"

#include "platform/opener.h"
#include "shell/gui/gui_state.h"
#include "shell/main_thread/main_thread.h"
#include "shell/presets/preset_file.h"

#ifdef __linux__
#include "platform/editor_client/remote_menu_and_dialog.h"
#elif defined(_WIN32)
#include "platform/windows/win32_menu.h"
#include "platform/windows/win32_save_dialog.h"
#endif

#include <mutex>

namespace nivora::shell {
namespace {

// Instances of different hosts may be built on different threads at once.
std::mutex replacement_mutex;
// Returned by copy, so the lock is held only while it is read.
std::optional<PresetPlatform> replacement_platform;

} // namespace

PresetPlatform preset_platform() {
    {
        std::lock_guard lock(replacement_mutex);
        if (replacement_platform) return *replacement_platform;
    }
    PresetPlatform services;
    services.open_folder = [](const std::filesystem::path& folder) {
#if defined(_WIN32)
        // On Windows the path is passed as its display string; elsewhere it is passed as the
        // native path string.
        return platform::open_with_system(display_path(folder));
#else
        return platform::open_with_system(folder.native());
#endif
    };
#ifdef __linux__
    // Shown by the editor process that shows the editor.
    services.menu = std::make_shared<platform::RemoteMenu>();
    services.save_dialog = std::make_shared<platform::RemoteSaveDialog>();
#elif defined(_WIN32)
    services.menu = std::make_shared<platform::Win32Menu>();
    services.save_dialog = std::make_shared<platform::Win32SaveDialog>();
#endif
    services.editor_window = [](MainThread& main) -> std::uintptr_t {
        // Gives 0 while there is no GUI or web view, which makes the menu request a no-op.
        return main.gui && main.gui->web_view ? main.gui->web_view->native_window() : 0;
    };
    return services;
}

void set_preset_platform_for_tests(std::optional<PresetPlatform> replacement) {
    std::lock_guard lock(replacement_mutex);
    replacement_platform = std::move(replacement);
}

} // namespace nivora::shell
