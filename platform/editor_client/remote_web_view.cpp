/*
 * Implements the host-side web view backend by forwarding everything to one shared EditorSession:
 * the backend starts the editor process, pumps it and ends it, and each RemoteWebView keeps the
 * generation number that create_view gave it. A view's calls reach the session only while its
 * generation is still the newest, so a view replaced by a later create_view stops acting rather
 * than steering its successor.
 */
#include "platform/editor_client/remote_web_view.h"

#include "framework/log/logger.h"


namespace nivora::platform {
namespace {
constexpr std::string_view log_target = "vesk_plugin::platform::editor";
namespace protocol = editor_protocol;
} // namespace

RemoteWebViewBackend::RemoteWebViewBackend(std::shared_ptr<EditorSession> session,
                                           LibrarySearch libraries)
    : session_(std::move(session)), libraries_(std::move(libraries)) {}

bool RemoteWebViewBackend::installed() const {
    return web_view_installed(libraries_);
}

bool RemoteWebViewBackend::available() {
    // Starting does not wait for the process to greet, so a false answer only means it could not
    // be launched, and the reason is logged.
    auto started = session_->start();
    if (!started)
        log::write(log::Level::Error, log_target, "The editor cannot be shown: " + started.error());
    return started.ok();
}

Result<std::unique_ptr<WebView>> RemoteWebViewBackend::create(WebViewConfig config) {
    using Created = Result<std::unique_ptr<WebView>>;
    auto created = session_->create_view(std::move(config));
    if (!created) return Created::failure("The editor cannot be shown: " + created.error());
    return std::unique_ptr<WebView>(new RemoteWebView(session_, created.value()));
}

std::string RemoteWebViewBackend::custom_protocol_url(const std::string& protocol) const {
    return protocol + "://localhost/fetch";
}

void RemoteWebViewBackend::pump() {
    session_->pump();
}

void RemoteWebViewBackend::release() {
    session_->end();
}

RemoteWebView::RemoteWebView(std::shared_ptr<EditorSession> session, std::uint64_t generation)
    : session_(std::move(session)), generation_(generation) {}

std::uintptr_t RemoteWebView::native_window() const {
    // A stale view answers 0 rather than the newer view's window.
    return current() ? session_->view_window() : 0;
}

RemoteWebView::~RemoteWebView() {
    // The session ignores this when a newer generation has replaced the view, so dropping an old
    // handle leaves the current view alone.
    session_->drop_view(generation_);
}

bool RemoteWebView::current() const {
    return session_->view_generation() == generation_;
}

void RemoteWebView::evaluate_script(const std::string& script) {
    if (current()) session_->send(protocol::EvaluateScript{script});
}

void RemoteWebView::set_bounds(const WebViewBounds& bounds) {
    if (current())
        session_->send(protocol::SetBounds{bounds.x, bounds.y, bounds.width, bounds.height});
}

void RemoteWebView::set_visible(bool visible) {
    if (current()) session_->send(protocol::SetVisible{visible});
}

void RemoteWebView::focus() {
    if (current()) session_->send(protocol::Focus{});
}

std::unique_ptr<WebViewBackend> make_platform_web_view_backend() {
    // Every view this backend creates shares this one session, and so one editor process.
    return std::make_unique<RemoteWebViewBackend>(
        std::make_shared<EditorSession>(launch_embedded_editor));
}

} // namespace nivora::platform
