#include "platform/linux/linux_web_view_backend.h"

#include "platform/linux/gtk_runtime.h"
#include "platform/linux/linux_web_view.h"

namespace nivora::platform {

bool LinuxWebViewBackend::available() {
    started_ = GtkRuntime::start().ok();
    return started_;
}

Result<std::unique_ptr<WebView>> LinuxWebViewBackend::create(WebViewConfig config) {
    auto runtime = GtkRuntime::start();
    if (!runtime) {
        return Result<std::unique_ptr<WebView>>::failure("The editor cannot be shown: " +
                                                         runtime.error());
    }
    started_ = true;
    return LinuxWebView::create(*runtime.value(), std::move(config));
}

std::string LinuxWebViewBackend::custom_protocol_url(const std::string& protocol) const {
    return protocol + "://localhost/fetch";
}

void LinuxWebViewBackend::pump() {
    if (!started_) return;
    if (auto runtime = GtkRuntime::start()) runtime.value()->pump();
}

#ifdef __linux__
std::unique_ptr<WebViewBackend> make_platform_web_view_backend() {
    return std::make_unique<LinuxWebViewBackend>();
}
#endif

} // namespace nivora::platform
