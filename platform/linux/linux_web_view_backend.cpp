/*
 * Connects the generic web view backend to GTK on Linux. `installed` only looks for files and the
 * display, while `available` and `create` start the shared GTK runtime. `started_` records that
 * GTK is up, and `pump` needs it before driving GTK.
 */
#include "platform/linux/linux_web_view_backend.h"

#include "platform/linux/gtk_library.h"
#include "platform/linux/gtk_runtime.h"
#include "platform/linux/linux_web_view.h"

#include <cstdlib>

namespace nivora::platform {

bool LinuxWebViewBackend::installed() const {
    return web_view_installed(libraries_);
}

bool LinuxWebViewBackend::available() {
    // A failed start leaves `started_` false, so `pump` keeps doing nothing until a later
    // `available` or `create` succeeds.
    started_ = GtkRuntime::start().ok();
    return started_;
}

Result<std::unique_ptr<WebView>> LinuxWebViewBackend::create(WebViewConfig config) {
    auto runtime = GtkRuntime::start();
    if (!runtime) {
        return Result<std::unique_ptr<WebView>>::failure("The editor cannot be shown: " +
                                                         runtime.error());
    }
    // Set only after a successful start, even if building the view itself fails below.
    started_ = true;
    return LinuxWebView::create(*runtime.value(), std::move(config));
}

std::string LinuxWebViewBackend::custom_protocol_url(const std::string& protocol) const {
    return protocol + "://localhost/fetch";
}

void LinuxWebViewBackend::pump() {
    if (!started_) return;
    // With `started_` true, this only returns the runtime that is already running.
    if (auto runtime = GtkRuntime::start()) runtime.value()->pump();
}

} // namespace nivora::platform
