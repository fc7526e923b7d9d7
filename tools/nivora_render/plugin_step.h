// Runs one step that calls into the plug-in with its log held: when the step fails, the
// plug-in's messages become the reason in the step's one error line; when it succeeds, they
// are printed as usual.
#pragma once

#include "tools/nivora_render/render_host.h"

#include <string>
#include <utility>

namespace nivora::render {

template <class Step>
auto run_plugin_step(RenderHost& host, Step&& step) -> decltype(step()) {
    host.hold_log();
    auto result = std::forward<Step>(step)();
    const auto messages = host.release_log();
    if (result) {
        for (const auto& message : messages) RenderHost::print(message);
        return result;
    }
    std::string error = result.error();
    for (std::size_t i = 0; i < messages.size(); ++i) error += (i == 0 ? ": " : "; ") + messages[i].text;
    return decltype(step())::failure(std::move(error));
}

} // namespace nivora::render
