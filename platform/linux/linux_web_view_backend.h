// The Linux web view backend: WebKitGTK views embedded in the host's X11 windows. GTK and WebKit
// are opened on the first `available` or `create`, never when the plug-in loads.
#pragma once

#include "platform/web_view.h"

namespace nivora::platform {

class LinuxWebViewBackend final : public WebViewBackend {
  public:
    // [main thread] True when the libraries load and GTK reaches an X11 display.
    bool available() override;
    // [main thread] Fails with the reason when the editor cannot be shown here.
    Result<std::unique_ptr<WebView>> create(WebViewConfig config) override;
    // "<protocol>://localhost/fetch": the document is loaded with that origin as its base.
    std::string custom_protocol_url(const std::string& protocol) const override;
    // [main thread, host timer] Lets GTK and WebKit run; nothing before GTK was started.
    void pump() override;

  private:
    bool started_ = false;
};

} // namespace nivora::platform
