/*
 * Builds every custom-protocol response from a 200 status with three CORS headers, then lets the
 * route either fill the body or replace the status.
 */
#include "shell/gui/custom_protocol.h"

#include "framework/log/logger.h"

namespace nivora::shell::gui {

platform::CustomProtocolResponse
answer_custom_protocol(const platform::CustomProtocolRequest& request, const Route& route) {
    platform::CustomProtocolResponse response;
    response.status = 200;
    response.headers = {
        {"access-control-allow-origin", "*"},
        {"access-control-allow-methods", "GET, POST, OPTIONS"},
        {"access-control-allow-headers", "Content-Type"},
    };
    // A preflight returns here with only the headers and an empty body.
    if (request.method == "OPTIONS") return response;
    RouteAnswer answer = route(request);
    if (auto* body = std::get_if<std::string>(&answer)) {
        response.body = std::move(*body);
    } else {
        // A status answer keeps the CORS headers but has no body, and each one is logged as a
        // warning.
        response.status = std::get<int>(answer);
        log::write(log::Level::Warn, "vesk_plugin::framework::protocol",
                   "Custom protocol returning error status code " +
                       std::to_string(response.status));
    }
    return response;
}

} // namespace nivora::shell::gui
