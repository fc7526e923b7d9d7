// The Linux web view backend: WebKitGTK views embedded in the host's X11 windows. GTK and WebKit
// are opened on the first `available` or `create`, never when the plug-in loads or `installed`
// is asked.
#pragma once

#include "platform/linux/linux_web_view_libraries.h"
#include "platform/web_view.h"

#include <utility>

namespace nivora::platform {

class LinuxWebViewBackend final : public WebViewBackend {
  public:
    explicit LinuxWebViewBackend(LibrarySearch libraries = system_library_search())
        : libraries_(std::move(libraries)) {}

    // [any thread] DISPLAY names a display and the linker would find every library.
    bool installed() const override;
    // [main thread] True when the libraries load and GTK reaches an X11 display.
    bool available() override;
    // [main thread] Fails with the reason when the editor cannot be shown here.
    Result<std::unique_ptr<WebView>> create(WebViewConfig config) override;
    // "<protocol>://localhost/fetch": the document is loaded with that origin as its base.
    std::string custom_protocol_url(const std::string& protocol) const override;
    // [main thread, host timer] Lets GTK and WebKit run; nothing before GTK was started.
    void pump() override;

  private:
    LibrarySearch libraries_;
    bool started_ = false;
};

} // namespace nivora::platform
