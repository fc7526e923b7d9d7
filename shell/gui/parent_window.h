// What the editor host asks the window system about the host's window and the web view: the
// window's scale, its client size, and the web view's rasterization scale. A platform that
// cannot tell answers "unknown", and the editor then follows the host's own sizes and scale.
// Every call runs on the main thread.
#pragma once

#include "framework/result.h"
#include "platform/web_view.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace nivora::shell::gui {

struct ClientSize {
    std::uint32_t width = 0; // physical pixels
    std::uint32_t height = 0;
};

class ParentWindowServices {
  public:
    virtual ~ParentWindowServices() = default;
    // Physical pixels per CSS pixel of this window (its DPI / 96); none keeps the current factor.
    virtual std::optional<double> scale_factor(std::uintptr_t /*window*/) { return std::nullopt; }
    // The window's client area; none when unknown.
    virtual std::optional<ClientSize> client_size(std::uintptr_t /*window*/) {
        return std::nullopt;
    }
    // Renders the view at `scale` physical pixels per CSS pixel, where the view does not follow
    // its window's scale by itself. Called every tick the scale holds: a scale already within
    // 1e-9 of the view's own is left alone.
    virtual Result<Unit> apply_rasterization_scale(platform::WebView& /*view*/, double /*scale*/) {
        return Unit{};
    }
    // Runs `run` with the calling thread set up for `window` (on Windows: its DPI awareness),
    // as it was again afterwards, also when `run` throws. Building the view and setting its
    // bounds run inside, so sizes mean the window's own pixels.
    virtual void in_window_context(std::uintptr_t /*window*/, const std::function<void()>& run) {
        run();
    }
    // The web view data folder's name below the user data folder: views that must not share
    // their engine's data get folders of their own.
    virtual std::string web_view_folder_name() { return "webview"; }
    // Extra lines for the "gui scaling state:" report (environment, windows, controller).
    virtual std::vector<std::string> scaling_report_lines(std::uintptr_t /*parent*/,
                                                          const platform::WebView* /*view*/) {
        return {};
    }
};

} // namespace nivora::shell::gui
