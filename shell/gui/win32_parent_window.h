// The host's window on Windows: its scale from its DPI, its client area read in its own DPI
// awareness, and that awareness set on the thread around whatever touches the window or the web
// view's bounds. The web view's data folder is named after the awareness the editor opens with,
// so views of different awareness never share one.
#pragma once

#include "shell/gui/parent_window.h"

namespace nivora::shell::gui {

class Win32ParentWindow final : public ParentWindowServices {
  public:
    // [main thread] All of these.
    std::optional<double> scale_factor(std::uintptr_t window) override;
    std::optional<ClientSize> client_size(std::uintptr_t window) override;
    Result<Unit> apply_rasterization_scale(platform::WebView& view, double scale) override;
    void in_window_context(std::uintptr_t window, const std::function<void()>& run) override;
    std::string web_view_folder_name() override;
    std::vector<std::string> scaling_report_lines(std::uintptr_t parent,
                                                  const platform::WebView* view) override;
};

} // namespace nivora::shell::gui
