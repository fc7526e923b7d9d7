/*
 * Creates the process's single WebKit context with its own storage folders, registers custom URI
 * schemes on it and answers their requests. WebKit calls on_scheme_request for each request,
 * answer looks up the handler routed to the requesting view, and finish turns the handler's
 * status, headers and body into a WebKit response. Routes map each view to a borrowed handler
 * pointer, so add_route must come before that view's requests and remove_route before the handler
 * is destroyed.
 */
#include "platform/linux/web_context.h"

#include "framework/boundary.h"
#include "framework/log/logger.h"

#include <cctype>
#include <string_view>

namespace nivora::platform {

namespace {

constexpr std::string_view log_target = "vesk_plugin::platform::linux";

// Compares the bytes after tolower; the cast to unsigned char keeps bytes above 127 out of
// tolower's undefined negative range.
bool equal_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// Building a std::string from a null pointer is undefined, so null becomes an empty string.
std::string text_or_empty(const char* text) {
    return text != nullptr ? text : std::string();
}

} // namespace

// The function-local static is initialised once, thread-safely, on the first call; runtime and
// data_folder of later calls are not used.
WebContext& WebContext::get(GtkRuntime& runtime, const std::filesystem::path& data_folder) {
    // Never destroyed: the context and its network process live as long as the process.
    static WebContext* shared = new WebContext(runtime, data_folder);
    return *shared;
}

WebContext::WebContext(GtkRuntime& runtime, const std::filesystem::path& data_folder)
    : runtime_(runtime) {
    const gtk::GtkApi& api = runtime_.api();
    gtk::WebKitWebsiteDataManager* manager = nullptr;
    // An empty folder gives a manager with no storage properties; otherwise data goes in the
    // folder and the cache in its subfolder, so /x gives /x and /x/cache.
    if (data_folder.empty()) {
        manager = api.webkit_website_data_manager_new(nullptr);
    } else {
        const std::string data = data_folder.string();
        const std::string cache = (data_folder / "cache").string();
        manager = api.webkit_website_data_manager_new(
            "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
    }
    context_ = api.webkit_web_context_new_with_website_data_manager(manager);
    // Drops this function's reference; the context holds the manager from here on.
    api.g_object_unref(manager);
    // One local document, nothing fetched from the network: no caches, no kept processes.
    api.webkit_web_context_set_cache_model(context_, gtk::WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
}

void WebContext::register_scheme(const std::string& scheme) {
    // An empty name, or one already in schemes_, returns before any WebKit call.
    if (scheme.empty() || !schemes_.insert(scheme).second) return;
    const gtk::GtkApi& api = runtime_.api();
    // this is the user data that on_scheme_request casts back; the context is never destroyed, so
    // the pointer stays valid.
    api.webkit_web_context_register_uri_scheme(context_, scheme.c_str(), &on_scheme_request, this,
                                               nullptr);
    gtk::WebKitSecurityManager* security = api.webkit_web_context_get_security_manager(context_);
    api.webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    api.webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

void WebContext::add_route(gtk::WebKitWebView* view, const ProtocolHandler* handler) {
    // Assigning replaces any earlier handler for the same view.
    routes_[view] = handler;
}

void WebContext::remove_route(gtk::WebKitWebView* view) {
    routes_.erase(view);
}

void WebContext::on_scheme_request(gtk::WebKitURISchemeRequest* request, gtk::gpointer self) {
    auto* context = static_cast<WebContext*>(self);
    // Every request must be finished, or the document's fetch never settles.
    catch_at_boundary_void([&] { context->answer(request); },
                           [&] {
                               log::write(log::Level::Error, log_target,
                                          "custom protocol handler panicked");
                               context->finish(request, CustomProtocolResponse{500, {}, {}});
                           });
}

void WebContext::answer(gtk::WebKitURISchemeRequest* request) {
    const gtk::GtkApi& api = runtime_.api();
    // The view that issued the request selects the handler; a missing route, a null pointer or an
    // empty std::function all get 404.
    const auto route = routes_.find(api.webkit_uri_scheme_request_get_web_view(request));
    if (route == routes_.end() || route->second == nullptr || !*route->second) {
        finish(request, CustomProtocolResponse{404, {}, {}});
        return;
    }
    CustomProtocolRequest incoming{
        text_or_empty(api.webkit_uri_scheme_request_get_http_method(request)),
        text_or_empty(api.webkit_uri_scheme_request_get_uri(request)),
    };
    // A null method reaches here as empty and is treated as GET.
    if (incoming.method.empty()) incoming.method = "GET";
    finish(request, (*route->second)(incoming));
}

void WebContext::finish(gtk::WebKitURISchemeRequest* request,
                        const CustomProtocolResponse& response) {
    const gtk::GtkApi& api = runtime_.api();
    // GBytes copies the body; the memory stream keeps its own reference to the bytes, so ours is
    // released at once.
    gtk::GBytes* bytes = api.g_bytes_new(response.body.data(), response.body.size());
    gtk::GInputStream* stream = api.g_memory_input_stream_new_from_bytes(bytes);
    api.g_bytes_unref(bytes);
    gtk::WebKitURISchemeResponse* reply =
        api.webkit_uri_scheme_response_new(stream, static_cast<gtk::gint64>(response.body.size()));
    api.g_object_unref(stream);

    // A reason phrase of null lets WebKit use the standard one for the code.
    api.webkit_uri_scheme_response_set_status(reply, static_cast<gtk::guint>(response.status),
                                              nullptr);
    gtk::SoupMessageHeaders* headers =
        api.soup_message_headers_new(gtk::SOUP_MESSAGE_HEADERS_RESPONSE);
    // Each header is appended, so a repeated name keeps every value.
    for (const auto& [name, value] : response.headers) {
        api.soup_message_headers_append(headers, name.c_str(), value.c_str());
        // WebKit takes the body's type from the response itself, not from its headers.
        if (equal_ignoring_case(name, "content-type")) {
            api.webkit_uri_scheme_response_set_content_type(reply, value.c_str());
        }
    }
    api.webkit_uri_scheme_response_set_http_headers(reply, headers); // takes the headers
    // The request is finished before this function's reference to the response is released.
    api.webkit_uri_scheme_request_finish_with_response(request, reply);
    api.g_object_unref(reply);
}

} // namespace nivora::platform
