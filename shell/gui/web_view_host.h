// Building an instance's web view: its data folder, the initialization scripts, the document,
// and the handlers that connect it to the instance (messages into the tick's queue, the
// "spectrum" protocol, links to the user's browser).
#pragma once

#include "framework/result.h"
#include "platform/web_view.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace nivora::shell {
class MainThread;
}

namespace nivora::shell::gui {

inline constexpr const char* custom_protocol_name = "spectrum";

// <user data folder>/<name>: `name` from the window services ("webview", or on Windows
// "webview-<the thread's DPI awareness>").
Result<std::filesystem::path> web_view_data_folder(const std::string& name);

// [main thread] A web view inside `parent` with `bounds`, its document started with the
// instance's state as it is now. Fails with the text set_parent reports.
Result<std::unique_ptr<platform::WebView>> build_web_view(MainThread& main, std::uintptr_t parent,
                                                          platform::WebViewBounds bounds);

} // namespace nivora::shell::gui
