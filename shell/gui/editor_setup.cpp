/*
 * Builds an instance's editor host at init. It opens the display scale file in the user data
 * folder and waits up to a second for its first value. It then creates the GuiState with that
 * scale and installs EditorHooks so the tick reaches it. A folder or file failure is logged, and
 * the instance then keeps a scale of its own starting at 11.
 */
#include "shell/gui/editor_setup.h"

#include "framework/io/directories.h"
#include "framework/log/logger.h"
#include "platform/folders.h"
#include "platform/global_data_file.h"
#include "shell/gui/display_scale.h"
#include "shell/gui/editor_hooks.h"
#include "shell/gui/editor_platform.h"
#include "shell/main_thread/main_thread.h"

namespace nivora::shell::gui {
namespace {

constexpr std::string_view log_target = "vesk_plugin::shell::gui";

std::unique_ptr<ipc::GlobalData> open_shared_display_scale(const clap_host_t* host) {
    const auto folder = io::user_data_folder(platform::system_folders());
    if (!folder) {
        log::write(log::Level::Error, log_target, "Display scale not shared: " + folder.error());
        return nullptr;
    }
    // Values from other instances reach this one in its next tick.
    auto ask_for_tick = [host] {
        if (host != nullptr && host->request_callback != nullptr) host->request_callback(host);
    };
    auto created = ipc::GlobalData::create(*folder / "display_scale", default_display_scale,
                                           platform::open_global_data_file, ask_for_tick);
    if (!created) {
        log::write(log::Level::Error, log_target, "Display scale not shared: " + created.error());
        return nullptr;
    }
    return std::move(*created);
}

double first_display_scale(ipc::GlobalData* shared) {
    if (shared == nullptr) return default_display_scale;
    // Init blocks here for up to first_display_scale_wait. A received value still passes
    // sanitize_display_scale, so a file value of 20.0 also yields 11.0.
    const auto first = shared->receive_for(first_display_scale_wait);
    if (!first) {
        log::write(log::Level::Warn, log_target, "No display scale read within 1 s; using 11.0");
        return default_display_scale;
    }
    return sanitize_display_scale(*first);
}

} // namespace

void set_up_editor_host(MainThread& main) {
    auto shared = open_shared_display_scale(main.host);
    const double display_scale = first_display_scale(shared.get());
    // The open flag is shared with GuiState, which sets it false when destroyed.
    main.gui = std::make_unique<GuiState>(main.host, editor_platform(), main.editor_open,
                                          std::move(shared), display_scale);
    main.tick_state.install_editor_host(std::make_unique<EditorHooks>(main));
}

} // namespace nivora::shell::gui
