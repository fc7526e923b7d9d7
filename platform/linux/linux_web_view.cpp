/*
 * Builds and runs the editor's WebKit view on Linux. `create` makes the view, and `build` sets up
 * the "ipc" message handler and scripts, the web view inside a GTK popup window, the reparenting
 * into the host's X11 window and the document load. GLib signal handlers then carry page messages,
 * navigation decisions, clicks and window destruction back to the callbacks in the config.
 * `forget_window` is where both ways of losing the window meet, the destructor and the host
 * destroying its window first. It nulls the widgets so every later call does nothing.
 */
#include "platform/linux/linux_web_view.h"

#include "framework/boundary.h"
#include "framework/log/logger.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace nivora::platform {

namespace {

constexpr std::string_view log_target = "vesk_plugin::platform::linux";

// Runs before every other script, so the document and the init scripts find `window.ipc`.
constexpr const char* ipc_bridge_script =
    "window.ipc = Object.freeze({ postMessage: (text) => "
    "window.webkit.messageHandlers.ipc.postMessage(String(text)) });";

// Formats an X window id or similar value for log lines, for example 255 as "0xff". The do-while
// still writes one digit for 0, giving "0x0".
std::string hex(std::uintptr_t value) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    do {
        text.insert(text.begin(), digits[value & 0xF]);
        value >>= 4;
    } while (value != 0);
    return "0x" + text;
}

// GLib calls the handler with the signal's real signature, so each handler's parameters must match
// the signal it is connected to.
template <class Handler>
gtk::GCallback as_callback(Handler handler) {
    return reinterpret_cast<gtk::GCallback>(handler);
}

// Fallback for the boundary wrappers below; it logs which handler or step failed.
void log_panic(const char* where) {
    log::write(log::Level::Error, log_target, std::string(where) + " panicked");
}

} // namespace

Result<std::unique_ptr<WebView>> LinuxWebView::create(GtkRuntime& runtime, WebViewConfig config) {
    // Zero means no window to embed into, so nothing is built.
    if (config.parent_window == 0) {
        return Result<std::unique_ptr<WebView>>::failure("No X11 parent window for the editor");
    }
    // The constructor is private, so `make_unique` cannot reach it.
    std::unique_ptr<LinuxWebView> view(new LinuxWebView(runtime, std::move(config)));
    auto built = view->build();
    // On failure `view` goes out of scope here and its destructor tears down whatever `build` had
    // made.
    if (!built) return Result<std::unique_ptr<WebView>>::failure(built.error());
    return std::unique_ptr<WebView>(std::move(view));
}

LinuxWebView::LinuxWebView(GtkRuntime& runtime, WebViewConfig config)
    : runtime_(runtime), api_(runtime.api()), config_(std::move(config)) {}

Result<Unit> LinuxWebView::build() {
    // The view only borrows the context: the destructor never frees it.
    context_ = &WebContext::get(runtime_, config_.data_folder);
    context_->register_scheme(config_.custom_protocol);

    content_manager_ = api_.webkit_user_content_manager_new();
    // The name "ipc" must match both `window.webkit.messageHandlers.ipc` in the bridge script and
    // the signal detail in `connect_signals`. The flag lets the destructor unregister only what
    // was registered.
    message_handler_registered_ =
        api_.webkit_user_content_manager_register_script_message_handler(content_manager_, "ipc");
    // Scripts go into the manager before the web view is created with it, so the first document
    // already gets them.
    add_scripts();

    gtk::WebKitSettings* settings = api_.webkit_settings_new();
    api_.webkit_settings_set_hardware_acceleration_policy(
        settings, gtk::WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    web_view_ = static_cast<gtk::GtkWidget*>(
        api_.g_object_new(api_.webkit_web_view_get_type(), "web-context", context_->context(),
                          "user-content-manager", content_manager_, "settings", settings, nullptr));
    // The web view keeps its own reference through the "settings" property, so this one is
    // dropped.
    api_.g_object_unref(settings);

    window_ = api_.gtk_window_new(gtk::GTK_WINDOW_POPUP);
    // The window now holds the web view, which is why `web_view_` is never freed on its own.
    api_.gtk_container_add(reinterpret_cast<gtk::GtkContainer*>(window_), web_view_);
    set_bounds(config_.bounds);
    connect_signals();
    // The route points into `config_`, so `forget_window` must remove it before this view or its
    // config goes away.
    context_->add_route(reinterpret_cast<gtk::WebKitWebView*>(web_view_),
                        &config_.on_custom_protocol);

    // Reparented after realize (there is an X window to move) and before show (it never
    // appears on the root window).
    api_.gtk_widget_realize(window_);
    auto placed = place_in_parent();
    // Returns before the window is shown; the caller's owner then destroys the half-built view.
    if (!placed) return placed;
    api_.gtk_widget_show_all(window_);

    if (!config_.custom_protocol.empty()) base_uri_ = config_.custom_protocol + "://localhost/";
    // Set before the load starts so that `on_decide_policy` lets this first navigation through
    // without asking the host.
    document_load_pending_ = true;
    api_.webkit_web_view_load_html(reinterpret_cast<gtk::WebKitWebView*>(web_view_),
                                   config_.html.c_str(),
                                   base_uri_.empty() ? nullptr : base_uri_.c_str());
    log::write(log::Level::Debug, log_target,
               "web view " + hex(window_xid_) + " created in X11 window " +
                   hex(config_.parent_window));
    return Unit{};
}

void LinuxWebView::add_scripts() {
    // Each script is injected into the top frame only, at document start; the manager keeps its
    // own reference, so ours is released at once.
    auto add = [&](const std::string& source) {
        gtk::WebKitUserScript* script = api_.webkit_user_script_new(
            source.c_str(), gtk::WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
            gtk::WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        api_.webkit_user_content_manager_add_script(content_manager_, script);
        api_.webkit_user_script_unref(script);
    };
    // Added first so it runs before the document and the init scripts, which then run in config
    // order.
    add(ipc_bridge_script);
    for (const auto& source : config_.init_scripts)
        add(source);
}

void LinuxWebView::connect_signals() {
    // Every handler gets `this` as user data, so these connections must not outlive the view; the
    // destructor disconnects them.
    message_signal_ = api_.g_signal_connect_data(content_manager_, "script-message-received::ipc",
                                                 as_callback(&on_script_message), this, nullptr,
                                                 gtk::G_CONNECT_DEFAULT);
    policy_signal_ =
        api_.g_signal_connect_data(web_view_, "decide-policy", as_callback(&on_decide_policy), this,
                                   nullptr, gtk::G_CONNECT_DEFAULT);
    button_signal_ =
        api_.g_signal_connect_data(web_view_, "button-press-event", as_callback(&on_button_press),
                                   this, nullptr, gtk::G_CONNECT_DEFAULT);
    destroy_signal_ =
        api_.g_signal_connect_data(window_, "destroy", as_callback(&on_window_destroyed), this,
                                   nullptr, gtk::G_CONNECT_DEFAULT);
}

void LinuxWebView::forget_window() {
    if (context_ != nullptr && web_view_ != nullptr) {
        context_->remove_route(reinterpret_cast<gtk::WebKitWebView*>(web_view_));
    }
    // The handlers on the window and the web view go with them.
    window_ = nullptr;
    web_view_ = nullptr;
    // `message_signal_` is kept because the content manager is not destroyed with the window, and
    // the destructor still has to disconnect it.
    policy_signal_ = button_signal_ = destroy_signal_ = 0;
}

Result<Unit> LinuxWebView::place_in_parent() {
    gtk::GdkWindow* gdk_window = api_.gtk_widget_get_window(window_);
    if (gdk_window == nullptr) return Result<Unit>::failure("The editor window has no X11 window");
    // Kept for reparenting, focus, logging and `native_window`.
    window_xid_ = api_.gdk_x11_window_get_xid(gdk_window);
    // The host's window may be gone or invalid: an X error here must fail this call, not end the
    // host (GDK exits the process on an untrapped X error).
    api_.gdk_x11_display_error_trap_push(runtime_.display());
    // Puts the window at the x and y of the config's bounds inside the parent.
    api_.XReparentWindow(runtime_.x_display(), window_xid_, config_.parent_window, config_.bounds.x,
                         config_.bounds.y);
    // The trap returns the X error code of the calls it covered, 0 when there was none.
    const int error = api_.gdk_x11_display_error_trap_pop(runtime_.display());
    if (error != 0) {
        return Result<Unit>::failure("Could not place the editor in X11 window " +
                                     hex(config_.parent_window) + " (X error " +
                                     std::to_string(error) + ")");
    }
    return Unit{};
}

LinuxWebView::~LinuxWebView() {
    catch_at_boundary_void(
        [&] {
            // The content manager outlives the window, so its handler is disconnected whether or
            // not the window still exists.
            if (message_signal_ != 0) {
                api_.g_signal_handler_disconnect(content_manager_, message_signal_);
            }
            if (message_handler_registered_) {
                api_.webkit_user_content_manager_unregister_script_message_handler(content_manager_,
                                                                                   "ipc");
            }
            if (window_ != nullptr) {
                // Kept locally because `forget_window` clears `window_` and `web_view_` before the
                // destroy below.
                gtk::GtkWidget* window = window_;
                // Disconnected first so that destroying the window below does not run
                // `on_window_destroyed` on a view being torn down.
                if (destroy_signal_ != 0)
                    api_.g_signal_handler_disconnect(window_, destroy_signal_);
                if (policy_signal_ != 0)
                    api_.g_signal_handler_disconnect(web_view_, policy_signal_);
                if (button_signal_ != 0)
                    api_.g_signal_handler_disconnect(web_view_, button_signal_);
                forget_window();
                // The host's window may be gone while GTK has not heard of it yet.
                api_.gdk_x11_display_error_trap_push(runtime_.display());
                api_.gtk_widget_hide(window);
                api_.gtk_widget_destroy(window);
                // Flushed inside the trap so X errors from a parent that is already gone are
                // caught before the trap is popped and ignored.
                api_.XFlush(runtime_.x_display());
                api_.gdk_x11_display_error_trap_pop_ignored(runtime_.display());
            }
            // Released only after the web view that used it has been destroyed.
            if (content_manager_ != nullptr) api_.g_object_unref(content_manager_);
            log::write(log::Level::Debug, log_target,
                       "web view " + hex(window_xid_) + " destroyed");
        },
        [] { log_panic("web view destroy"); });
}

void LinuxWebView::evaluate_script(const std::string& script) {
    // Once the window is gone, scripts are dropped.
    if (web_view_ == nullptr) return;
    // No callback: the result is not wanted, and a failing script is simply lost.
    api_.webkit_web_view_evaluate_javascript(reinterpret_cast<gtk::WebKitWebView*>(web_view_),
                                             script.data(), static_cast<gtk::gssize>(script.size()),
                                             nullptr, nullptr, nullptr, nullptr, nullptr);
}

// With a GDK scale of 2, bounds of 100,50 and 800x600 move the window to 50,25 and size it
// 400x300. A width below the scale is rounded up to 1, and the `max` keeps the divisor at least 1.
void LinuxWebView::set_bounds(const WebViewBounds& bounds) {
    if (window_ == nullptr) return;
    // GTK measures in its own units, which are physical pixels divided by GDK's scale.
    const int scale = std::max(1, api_.gtk_widget_get_scale_factor(window_));
    auto* window = reinterpret_cast<gtk::GtkWindow*>(window_);
    api_.gtk_window_move(window, bounds.x / scale, bounds.y / scale);
    api_.gtk_window_resize(window, std::max(1, static_cast<int>(bounds.width) / scale),
                           std::max(1, static_cast<int>(bounds.height) / scale));
}

void LinuxWebView::set_visible(bool visible) {
    // Does nothing once the window is gone.
    if (window_ == nullptr) return;
    if (visible) {
        api_.gtk_widget_show(window_);
    } else {
        api_.gtk_widget_hide(window_);
    }
}

void LinuxWebView::focus() {
    take_focus(gtk::x_current_time);
}

void LinuxWebView::set_rasterization_scale(double scale) {
    // A non-finite or non-positive scale leaves the zoom unchanged, as does a view that is gone.
    if (web_view_ == nullptr || !std::isfinite(scale) || !(scale > 0.0)) return;
    // A requested scale of 2.0 on a GDK scale of 2 gives zoom 1.0; 1.5 on a GDK scale of 1 gives
    // zoom 1.5.
    const int gdk_scale = std::max(1, api_.gtk_widget_get_scale_factor(web_view_));
    api_.webkit_web_view_set_zoom_level(reinterpret_cast<gtk::WebKitWebView*>(web_view_),
                                        scale / gdk_scale);
}

double LinuxWebView::rasterization_scale() const {
    if (web_view_ == nullptr) return 1.0;
    const int gdk_scale = std::max(1, api_.gtk_widget_get_scale_factor(web_view_));
    // The inverse of `set_rasterization_scale`: a GDK scale of 2 and zoom 1.0 give 2.0.
    return gdk_scale *
           api_.webkit_web_view_get_zoom_level(reinterpret_cast<gtk::WebKitWebView*>(web_view_));
}

std::uintptr_t LinuxWebView::native_window() const {
    // Gives 0 once the window is gone, even though the id is still kept for logging.
    return window_ != nullptr ? window_xid_ : 0;
}

// The time is the click's own for a button press, or the current time when the host asks through
// `focus`.
void LinuxWebView::take_focus(gtk::Time time) {
    if (window_ == nullptr) return;
    // No window manager gives a popup the keyboard: ask the X server directly.
    api_.gdk_x11_display_error_trap_push(runtime_.display());
    // Focus falls back to the parent window if ours goes away. Errors are ignored because a parent
    // that has vanished is not a reason to fail.
    api_.XSetInputFocus(runtime_.x_display(), window_xid_, gtk::x_revert_to_parent, time);
    api_.XFlush(runtime_.x_display());
    api_.gdk_x11_display_error_trap_pop_ignored(runtime_.display());
    // The X focus only reaches the popup window; GTK's focus inside it still has to be moved to
    // the web view.
    api_.gtk_widget_grab_focus(web_view_);
}

void LinuxWebView::on_script_message(gtk::WebKitUserContentManager*,
                                     gtk::WebKitJavascriptResult* result, gtk::gpointer self) {
    catch_at_boundary_void(
        [&] {
            auto* view = static_cast<LinuxWebView*>(self);
            // The message is the page's value converted to a string, so a non-string posted value
            // arrives as its string form.
            char* text = view->api_.jsc_value_to_string(
                view->api_.webkit_javascript_result_get_js_value(result));
            // A failed conversion gives an empty message rather than none.
            std::string message = text != nullptr ? text : "";
            view->api_.g_free(text);
            // A copy: the handler may destroy this view (and its config) while it runs.
            auto handler = view->config_.on_message;
            // Nothing happens when the config has no message callback.
            if (handler) handler(std::move(message));
        },
        [] { log_panic("web view message handler"); });
}

gtk::gboolean LinuxWebView::on_decide_policy(gtk::WebKitWebView*,
                                             gtk::WebKitPolicyDecision* decision,
                                             gtk::WebKitPolicyDecisionType type,
                                             gtk::gpointer self) {
    // Response decisions and any other type return 0, which leaves the decision to WebKit.
    if (type != gtk::WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        type != gtk::WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        return 0; // responses: WebKit's default
    }
    // If the handler fails, the decision is ignored and still reported as handled.
    return catch_at_boundary<gtk::gboolean>(
        1,
        [&]() -> gtk::gboolean {
            auto* view = static_cast<LinuxWebView*>(self);
            const gtk::GtkApi& api = view->api_;
            gtk::WebKitNavigationAction* action =
                api.webkit_navigation_policy_decision_get_navigation_action(
                    reinterpret_cast<gtk::WebKitNavigationPolicyDecision*>(decision));
            const char* uri_text =
                api.webkit_uri_request_get_uri(api.webkit_navigation_action_get_request(action));
            const std::string uri = uri_text != nullptr ? uri_text : "";

            // Only the first navigation after the load starts, and only to the base URI itself,
            // counts as the document's own load.
            if (type == gtk::WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
                view->document_load_pending_ && uri == view->base_uri_) {
                view->document_load_pending_ = false;
                api.webkit_policy_decision_use(decision);
                return 1;
            }
            // Cleared on any other decision too, so a later navigation to the base URI goes to the
            // host like any other.
            view->document_load_pending_ = false;
            // A copy: the handler may destroy this view while it runs.
            auto handler = view->config_.on_navigation;
            // Without a navigation callback every navigation is allowed.
            const bool proceed = !handler || handler(uri);
            // The editor never opens windows of its own; the host saw the address above.
            if (proceed && type == gtk::WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
                api.webkit_policy_decision_use(decision);
            } else {
                api.webkit_policy_decision_ignore(decision);
            }
            return 1;
        },
        [&] {
            log_panic("web view navigation handler");
            static_cast<LinuxWebView*>(self)->api_.webkit_policy_decision_ignore(decision);
        });
}

void LinuxWebView::on_window_destroyed(gtk::GtkWidget*, gtk::gpointer self) {
    catch_at_boundary_void(
        [&] {
            auto* view = static_cast<LinuxWebView*>(self);
            log::write(log::Level::Debug, log_target,
                       "web view " + hex(view->window_xid_) + " destroyed with its host window");
            // Clears the widgets and the route so later calls do nothing and the destructor skips
            // destroying the window again.
            view->forget_window();
        },
        [] { log_panic("web view destroy handler"); });
}

gtk::gboolean LinuxWebView::on_button_press(gtk::GtkWidget*, gtk::GdkEvent* event,
                                            gtk::gpointer self) {
    catch_at_boundary_void(
        [&] {
            auto* view = static_cast<LinuxWebView*>(self);
            // Uses the click's own time so the X server orders this focus request with the click.
            view->take_focus(view->api_.gdk_event_get_time(event));
        },
        [] { log_panic("web view click handler"); });
    // Returning 0 lets the event continue on to WebKit.
    return 0; // the page still gets the click
}

} // namespace nivora::platform
