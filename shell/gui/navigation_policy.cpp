/*
 * Decides each navigation request of the editor's view by comparing the lowercased text before the
 * first colon with http and https. A web address is handed to the opener, and every request is
 * refused either way.
 */
#include "shell/gui/navigation_policy.h"

#include "framework/log/logger.h"

#include <algorithm>
#include <cctype>

namespace nivora::shell::gui {
namespace {
constexpr std::string_view log_target = "vesk_plugin::shell::gui";
}

bool is_web_address(std::string_view uri) {
    // An address without any colon has no scheme and is refused as not a web address.
    const auto colon = uri.find(':');
    if (colon == std::string_view::npos) return false;
    std::string scheme(uri.substr(0, colon));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return scheme == "http" || scheme == "https";
}

bool allow_navigation(const std::string& uri, const OpenUrl& open_url) {
    if (!is_web_address(uri)) {
        log::write(log::Level::Warn, log_target, "Navigation cancelled: " + uri);
        return false;
    }
    // With no opener the failure text is made here, so the error log below still says why the link
    // did not open.
    auto opened = open_url ? open_url(uri) : Result<Unit>::failure("no opener");
    if (!opened)
        log::write(log::Level::Error, log_target,
                   "Error opening URL in browser: " + opened.error());
    return false;
}

} // namespace nivora::shell::gui
