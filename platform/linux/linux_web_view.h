// The editor's web view on Linux: a WebKitWebView in a GTK popup window that is reparented into
// the host's X11 window. Popup windows bypass the window manager, which would otherwise frame
// and place a toplevel of its own; the cost is that focus must be taken explicitly on click.
#pragma once

#include "platform/linux/gtk_runtime.h"
#include "platform/linux/web_context.h"
#include "platform/web_view.h"

#include <memory>
#include <string>

namespace nivora::platform {

class LinuxWebView final : public WebView {
  public:
    // [main thread] Builds the view inside `config.parent_window`, loads the document and shows
    // it. Fails with a text when the parent window cannot take it; nothing is left behind then.
    static Result<std::unique_ptr<WebView>> create(GtkRuntime& runtime, WebViewConfig config);

    // [main thread] Takes the window out of the host's and destroys it with its web process.
    ~LinuxWebView() override;

    LinuxWebView(const LinuxWebView&) = delete;
    LinuxWebView& operator=(const LinuxWebView&) = delete;

    // [main thread] All of these.
    void evaluate_script(const std::string& script) override;
    void set_bounds(const WebViewBounds& bounds) override;
    void set_visible(bool visible) override;
    void focus() override;
    std::uintptr_t native_window() const override;
    // Physical pixels per CSS pixel: the page is zoomed by what GDK's own scale leaves over.
    // A scale that is not finite and above zero is ignored.
    void set_rasterization_scale(double scale);
    // GDK's scale times the page's zoom; 1 once the window is gone.
    double rasterization_scale() const;

  private:
    LinuxWebView(GtkRuntime& runtime, WebViewConfig config);
    Result<Unit> build();
    void add_scripts();
    void connect_signals();
    Result<Unit> place_in_parent();
    void take_focus(gtk::Time time);

    // [main thread] GLib signal handlers; user data is the LinuxWebView.
    static void on_script_message(gtk::WebKitUserContentManager* manager,
                                  gtk::WebKitJavascriptResult* result, gtk::gpointer self);
    static gtk::gboolean on_decide_policy(gtk::WebKitWebView* view,
                                          gtk::WebKitPolicyDecision* decision,
                                          gtk::WebKitPolicyDecisionType type, gtk::gpointer self);
    static gtk::gboolean on_button_press(gtk::GtkWidget* widget, gtk::GdkEvent* event,
                                         gtk::gpointer self);
    // GTK destroys the window by itself when the host destroys its X11 window first.
    static void on_window_destroyed(gtk::GtkWidget* widget, gtk::gpointer self);
    void forget_window();

    GtkRuntime& runtime_;
    const gtk::GtkApi& api_;
    WebViewConfig config_;
    WebContext* context_ = nullptr;
    gtk::WebKitUserContentManager* content_manager_ = nullptr;
    bool message_handler_registered_ = false;
    // Both null once the window is gone, whoever destroyed it.
    gtk::GtkWidget* window_ = nullptr;
    gtk::GtkWidget* web_view_ = nullptr; // owned by window_
    gtk::Window window_xid_ = 0;
    gtk::gulong message_signal_ = 0;
    gtk::gulong policy_signal_ = 0;
    gtk::gulong button_signal_ = 0;
    gtk::gulong destroy_signal_ = 0;
    // The document's own load is ours, not a navigation to ask the host about.
    std::string base_uri_;
    bool document_load_pending_ = false;
};

} // namespace nivora::platform
