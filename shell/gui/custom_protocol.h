// Answers to the document's requests on the custom protocol: every answer carries the three
// CORS headers and nothing else; OPTIONS is answered at once, anything else by the route.
#pragma once

#include "platform/web_view.h"

#include <functional>
#include <string>
#include <variant>

namespace nivora::shell::gui {

// A route answers with a body (status 200) or with an HTTP status code and no body.
using RouteAnswer = std::variant<std::string, int>;
using Route = std::function<RouteAnswer(const platform::CustomProtocolRequest&)>;

// [main thread] The route is not asked for OPTIONS, so a preflight never consumes a frame.
platform::CustomProtocolResponse
answer_custom_protocol(const platform::CustomProtocolRequest& request, const Route& route);

} // namespace nivora::shell::gui
