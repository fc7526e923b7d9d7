// Where the document may go. The editor is one document loaded from memory; a link it follows
// is a web page for the user's browser, never for the editor's view, and any other address
// (files, other schemes) is refused.
#pragma once

#include "framework/result.h"

#include <functional>
#include <string>
#include <string_view>

namespace nivora::shell::gui {

using OpenUrl = std::function<Result<Unit>(const std::string& url)>;

// True when the address's scheme is http or https, in any letter case.
bool is_web_address(std::string_view uri);

// [main thread] Called before every navigation after the document's own load. Web addresses
// are opened with `open_url` (a failure is logged); every navigation is cancelled, so the
// editor stays on its document. Returns whether the view may proceed: always false.
bool allow_navigation(const std::string& uri, const OpenUrl& open_url);

} // namespace nivora::shell::gui
