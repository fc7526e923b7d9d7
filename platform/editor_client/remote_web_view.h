// The web view backend of the host's process on Linux: each instance's editor runs in an editor
// process of its own (platform/editor_client/editor_session.h), so GTK and WebKit never load in
// the host. `installed` still answers from DISPLAY and the library search alone.
#pragma once

#include "platform/editor_client/editor_session.h"
#include "platform/linux/linux_web_view_libraries.h"
#include "platform/web_view.h"

#include <memory>

namespace nivora::platform {

class RemoteWebViewBackend final : public WebViewBackend {
  public:
    explicit RemoteWebViewBackend(std::shared_ptr<EditorSession> session,
                                  LibrarySearch libraries = system_library_search());

    // [any thread] DISPLAY names a display and the linker would find every library.
    bool installed() const override;
    // [main thread] Starts the editor process unless it runs; does not wait for it.
    bool available() override;
    Result<std::unique_ptr<WebView>> create(WebViewConfig config) override;
    std::string custom_protocol_url(const std::string& protocol) const override;
    void pump() override;
    void release() override;

    const std::shared_ptr<EditorSession>& session() const { return session_; }

  private:
    std::shared_ptr<EditorSession> session_;
    LibrarySearch libraries_;
};

// A view inside the editor process; calls after the process ended do nothing.
class RemoteWebView final : public WebView {
  public:
    RemoteWebView(std::shared_ptr<EditorSession> session, std::uint64_t generation);
    // Ends the editor process, unless a newer view replaced this one.
    ~RemoteWebView() override;

    void evaluate_script(const std::string& script) override;
    void set_bounds(const WebViewBounds& bounds) override;
    void set_visible(bool visible) override;
    void focus() override;
    // 0 until the editor process reported the view's window.
    std::uintptr_t native_window() const override;

  private:
    bool current() const;
    std::shared_ptr<EditorSession> session_;
    std::uint64_t generation_;
};

} // namespace nivora::platform
