// The one WebKitWebContext of the process, shared by every editor: WebKit runs one network
// process per context, and a URI scheme can be registered with a context only once. Requests to
// a registered scheme are routed to the view they come from.
#pragma once

#include "platform/linux/gtk_runtime.h"
#include "platform/web_view.h"

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <unordered_map>

namespace nivora::platform {

class WebContext {
  public:
    using ProtocolHandler = std::function<CustomProtocolResponse(const CustomProtocolRequest&)>;

    // [main thread] The process's context, created by the first call with that call's data
    // folder (WebKit fixes a context's storage when it is created; later folders are ignored).
    static WebContext& get(GtkRuntime& runtime, const std::filesystem::path& data_folder);

    gtk::WebKitWebContext* context() const { return context_; }

    // [main thread] Makes `scheme` reach `route`; registering a scheme again does nothing.
    void register_scheme(const std::string& scheme);

    // [main thread] Requests from `view` go to `handler` until `remove_route`. The handler must
    // stay valid that long. Requests from a view without a route are answered 404.
    void add_route(gtk::WebKitWebView* view, const ProtocolHandler* handler);
    void remove_route(gtk::WebKitWebView* view);

  private:
    WebContext(GtkRuntime& runtime, const std::filesystem::path& data_folder);
    // [main thread] WebKit's callback for every request to a registered scheme.
    static void on_scheme_request(gtk::WebKitURISchemeRequest* request, gtk::gpointer self);
    void answer(gtk::WebKitURISchemeRequest* request);
    void finish(gtk::WebKitURISchemeRequest* request, const CustomProtocolResponse& response);

    GtkRuntime& runtime_;
    gtk::WebKitWebContext* context_ = nullptr;
    std::set<std::string> schemes_;
    std::unordered_map<gtk::WebKitWebView*, const ProtocolHandler*> routes_;
};

} // namespace nivora::platform
