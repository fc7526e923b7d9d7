/*
 * Answers the parent-window services for a Win32 host window. It gives a scale factor from the
 * window's DPI and a client size read while a DPI-awareness scope built from the window is alive.
 * It also offers a wrapper that runs code under that same scope. The helpers in the unnamed
 * namespace format the DPI, awareness name and client rect of each known window into the lines of
 * a scaling report. Window handles travel as uintptr_t and are cast back to HWND at each entry
 * point.
 */
#if defined(_WIN32)

#include "shell/gui/win32_parent_window.h"

#include "framework/json/json_number.h"
#include "platform/windows/win32_dpi.h"

namespace nivora::shell::gui {
namespace {

namespace win32 = platform::win32;

HWND hwnd(std::uintptr_t window) {
    return reinterpret_cast<HWND>(window);
}

// A missing DPI prints as "unknown", so the report is still produced when the DPI cannot be read.
std::string dpi_text(std::optional<unsigned> dpi) {
    return dpi ? json::unsigned_text(*dpi) : std::string("unknown");
}

// The scope stays alive until return, so GetClientRect runs under the awareness taken from the
// window. A failed call yields nothing rather than a zeroed rect.
std::optional<RECT> client_rect(HWND window) {
    win32::DpiAwarenessScope scope(window);
    RECT rect{};
    if (!GetClientRect(window, &rect)) return std::nullopt;
    return rect;
}

// Formats as "(left,top)-(right,bottom)", for example "(0,0)-(800,600)"; no rect prints "unknown".
std::string rect_text(const std::optional<RECT>& rect) {
    if (!rect) return "unknown";
    const auto number = [](LONG value) { return std::to_string(value); };
    return "(" + number(rect->left) + "," + number(rect->top) + ")-(" + number(rect->right) + "," +
           number(rect->bottom) + ")";
}

std::string window_line(const char* label, HWND window) {
    return std::string("  ") + label + ": dpi=" + dpi_text(win32::window_dpi(window)) +
           " ctx=" + win32::window_awareness_name(window) +
           " client=" + rect_text(client_rect(window));
}

} // namespace

// Divides by 96, the Windows DPI for 100% scaling: 144 DPI gives 1.5 and 96 gives 1.0. An unknown
// DPI gives nothing instead of an assumed 1.0.
std::optional<double> Win32ParentWindow::scale_factor(std::uintptr_t window) {
    const auto dpi = win32::window_dpi(hwnd(window));
    if (!dpi) return std::nullopt;
    return *dpi / 96.0;
}

std::optional<ClientSize> Win32ParentWindow::client_size(std::uintptr_t window) {
    const auto rect = client_rect(hwnd(window));
    // Empty or inverted rects give nothing, so a zero-width window does not report a zero size.
    // Once right > left and bottom > top, both differences are positive and the casts keep their
    // values: (0,0)-(800,600) gives 800x600.
    if (!rect || rect->right <= rect->left || rect->bottom <= rect->top) return std::nullopt;
    return ClientSize{static_cast<std::uint32_t>(rect->right - rect->left),
                      static_cast<std::uint32_t>(rect->bottom - rect->top)};
}

// run is called synchronously while the scope built from the window is alive.
void Win32ParentWindow::in_window_context(std::uintptr_t window, const std::function<void()>& run) {
    win32::DpiAwarenessScope scope(hwnd(window));
    run();
}

Result<Unit> Win32ParentWindow::apply_rasterization_scale(platform::WebView& view, double scale) {
    return view.apply_rasterization_scale(scale);
}

std::string Win32ParentWindow::web_view_folder_name() {
    return "webview-" + win32::thread_awareness_name();
}

// A zero parent handle skips the parent line, a view without a native window skips the webview
// line, and a null view adds a "not yet created" line instead.
std::vector<std::string> Win32ParentWindow::scaling_report_lines(std::uintptr_t parent,
                                                                 const platform::WebView* view) {
    std::vector<std::string> lines;
    lines.push_back("  env: system_dpi=" + dpi_text(win32::system_dpi()) +
                    " thread_ctx=" + win32::thread_awareness_name());
    if (parent != 0) lines.push_back(window_line("parent", hwnd(parent)));
    if (view == nullptr) {
        lines.push_back("  controller: not yet created");
    } else {
        if (const std::uintptr_t window = view->native_window(); window != 0)
            lines.push_back(window_line("webview", hwnd(window)));
        // An empty controller report adds no line.
        if (std::string controller = view->controller_report(); !controller.empty())
            lines.push_back("  controller: " + controller);
    }
    return lines;
}

} // namespace nivora::shell::gui

#endif
