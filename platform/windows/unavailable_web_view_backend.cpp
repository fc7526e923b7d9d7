// Windows: the editor's web view engine (WebView2) is not part of this build. This stand-in says
// so, the plug-in then declines to create an editor, and hosts show their own parameter view.
// A WebView2 backend takes this file's place; nothing else changes.
#if defined(_WIN32)

#include "platform/web_view.h"

namespace nivora::platform {
namespace {

class UnavailableWebViewBackend final : public WebViewBackend {
  public:
    bool installed() const override { return false; }
    bool available() override { return false; }

    Result<std::unique_ptr<WebView>> create(WebViewConfig /*config*/) override {
        return Result<std::unique_ptr<WebView>>::failure("WebView2 is not available in this build");
    }

    // WebView2 serves custom protocols under http://<name>.localhost/.
    std::string custom_protocol_url(const std::string& protocol) const override {
        return "http://" + protocol + ".localhost/fetch";
    }
};

} // namespace

std::unique_ptr<WebViewBackend> make_platform_web_view_backend() {
    return std::make_unique<UnavailableWebViewBackend>();
}

} // namespace nivora::platform

#endif
