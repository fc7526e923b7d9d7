// GuiState: one instance's editor on the main thread: its size and scales, the host's window,
// the web view, the display-scale record shared with other instances, and the pieces that keep
// the view running. The operations on it are in clap_gui.h.
#pragma once

#include "framework/ipc/global_data.h"
#include "platform/web_view.h"
#include "shell/gui/display_scale.h"
#include "shell/gui/editor_platform.h"
#include "shell/gui/editor_pump.h"
#include "shell/gui/gui_size.h"
#include "shell/main_thread/editor_event.h"
#include "shell/util/editor_open_flag.h"

#include <clap/all.h>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace nivora::shell::gui {

// "VeskPlugin__DisplayScale" {"value"}.
EditorEvent display_scale_event(double display_scale);
// "VeskPlugin__Visibility" {"visible"}.
EditorEvent visibility_event(bool visible);

// [main thread] Everything here.
class GuiState {
  public:
    // `shared_display_scale` may be null: the display scale then lives in this instance only.
    GuiState(const clap_host_t* host, EditorPlatform platform,
             std::shared_ptr<EditorOpenFlag> editor_open,
             std::unique_ptr<ipc::GlobalData> shared_display_scale, double display_scale);
    // Drops the web view first (its handlers reach into the instance), then stops the pump and
    // the display-scale fetch thread.
    ~GuiState();
    GuiState(const GuiState&) = delete;
    GuiState& operator=(const GuiState&) = delete;

    bool web_view_exists() const { return web_view != nullptr; }
    PhysicalSize physical_size() const { return gui::physical_size(logical_size, scale_factor); }
    // Runs the event's script in the document; dropped while no web view exists.
    void dispatch_event(const EditorEvent& event);
    // The "VeskPlugin__DisplayScale" event for the current display scale.
    EditorEvent display_scale_event() const;

    const clap_host_t* const host;
    const EditorPlatform platform;
    // The host's "clap.gui" and "clap.timer-support", asked for at init; null when not offered.
    const clap_host_gui_t* host_gui = nullptr;

    double display_scale;
    LogicalSize logical_size;
    double scale_factor = 1.0;
    // Set by an accepted host set_scale until the next create; the parent's scale is then ignored.
    bool host_scale_set = false;
    std::optional<std::uintptr_t> parent_window;
    // Between the host's hide and show (or the next create).
    bool hidden = false;
    std::unique_ptr<platform::WebView> web_view;
    // The bounds last given to the web view.
    std::optional<platform::WebViewBounds> web_view_bounds;
    std::optional<double> rasterization_candidate;
    std::string last_scaling_report;
    std::unique_ptr<ipc::GlobalData> shared_display_scale;
    std::shared_ptr<EditorOpenFlag> editor_open;
    std::unique_ptr<EditorInput> input;
    std::unique_ptr<EditorPump> pump;
};

} // namespace nivora::shell::gui
