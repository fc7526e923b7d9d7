// The editor's web view behind a small interface: the platform backend (WebKitGTK on Linux,
// WebView2 on Windows, a fake in tests) creates views inside the host's window; the editor host
// talks only to this interface. Every call and every callback runs on the main thread.
#pragma once

#include "framework/result.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace nivora::platform {

// Physical pixels, relative to the parent window.
struct WebViewBounds {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

struct CustomProtocolRequest {
    std::string method; // "GET", "POST", "OPTIONS", ...
    std::string uri;
};

struct CustomProtocolResponse {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
};

struct WebViewConfig {
    // The host's window: an X11 window id on Linux, an HWND on Windows.
    std::uintptr_t parent_window = 0;
    WebViewBounds bounds;
    // The whole document, loaded as a string.
    std::string html;
    // Run at document start in the main frame, in this order, before the document's own scripts.
    std::vector<std::string> init_scripts;
    // The custom protocol name the document fetches from ("spectrum").
    std::string custom_protocol;
    // Where the engine may keep its data (caches, local storage).
    std::filesystem::path data_folder;
    // `window.ipc.postMessage(text)` from the document.
    std::function<void(std::string text)> on_message;
    // Any request to the custom protocol, OPTIONS included.
    std::function<CustomProtocolResponse(const CustomProtocolRequest&)> on_custom_protocol;
    // Before every navigation: true lets it proceed, false cancels it.
    std::function<bool(const std::string& uri)> on_navigation;
};

// A key the engine treats as an accelerator, before the document sees it, as the Win32 message
// it came from (WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN, WM_SYSKEYUP).
struct AcceleratorKey {
    std::uint32_t message = 0;
    std::uint32_t virtual_key = 0;
    std::int32_t lparam = 0;
};

class WebView {
public:
    virtual ~WebView() = default;
    // Runs a script in the document without waiting for its result; a failure loses the script.
    virtual void evaluate_script(const std::string& script) = 0;
    virtual void set_bounds(const WebViewBounds& bounds) = 0;
    virtual void set_visible(bool visible) = 0;
    virtual void focus() = 0;
    // The view's own native window (X11 window id / HWND), 0 when it has none.
    virtual std::uintptr_t native_window() const = 0;
    // Engines that report accelerator keys (WebView2) call `handler` for each; true means it took
    // the key and the view drops it. An empty handler removes the one set before.
    virtual void set_accelerator_handler(std::function<bool(const AcceleratorKey&)> /*handler*/) {}
    // Renders at `scale` physical pixels per CSS pixel where the engine lets the host choose
    // (WebView2's controller); elsewhere nothing to do.
    virtual Result<Unit> apply_rasterization_scale(double /*scale*/) { return Unit{}; }
    // The engine's own view of bounds and scale for the scaling report; empty where it has none.
    virtual std::string controller_report() const { return {}; }
};

class WebViewBackend {
public:
    virtual ~WebViewBackend() = default;
    // Whether the engine is here at all (a platform with one, its libraries installed, a
    // display named), answered without loading or starting anything: hosts ask before any
    // editor exists, and a host that is told no never offers an empty editor window.
    virtual bool installed() const = 0;
    // False when this machine cannot show a web view (libraries or display missing, or a
    // platform without a web view engine); may start the toolkit to find out.
    virtual bool available() = 0;
    virtual Result<std::unique_ptr<WebView>> create(WebViewConfig config) = 0;
    // The address the document uses to reach a custom protocol, e.g. "spectrum://localhost/fetch"
    // or "http://spectrum.localhost/fetch", whichever this engine serves.
    virtual std::string custom_protocol_url(const std::string& protocol) const = 0;
    // Called from the host's timer (about every 16 ms) while views exist: lets the toolkit run.
    virtual void pump() {}
    // The host destroyed the editor: whatever `available` or `create` started may go.
    virtual void release() {}
};

// The backend of the platform this library was built for.
std::unique_ptr<WebViewBackend> make_platform_web_view_backend();

} // namespace nivora::platform
