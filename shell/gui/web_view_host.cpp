/*
 * Builds an instance's web view. It makes the data folder, gathers the initialization scripts from
 * the instance's current state, and wires the view's message, custom protocol and navigation
 * callbacks back to the MainThread. The view itself is created through the platform backend inside
 * the parent window's context. Any failure, including a thrown exception, is logged and returned
 * as a failure text.
 */
#include "shell/gui/web_view_host.h"

#include "framework/io/directories.h"
#include "framework/log/logger.h"
#include "platform/folders.h"
#include "shell/gui/custom_protocol.h"
#include "shell/gui/navigation_policy.h"
#include "shell/gui/web_view_scripts.h"
#include "shell/main_thread/main_thread.h"
#include "shell/main_thread/tick.h"
#include "ui/editor_document.h"

#include <system_error>

namespace nivora::shell::gui {
namespace {

constexpr std::string_view log_target = "vesk_plugin::shell::gui";
using BuildResult = Result<std::unique_ptr<platform::WebView>>;

// A missing user data folder and a failed create_directories give the same failure text, with the
// detail only in the log. A folder that already exists is not an error.
Result<Unit> create_data_folder(const Result<std::filesystem::path>& folder) {
    if (!folder) {
        log::write(log::Level::Error, log_target, "gui: no user data folder: " + folder.error());
        return Result<Unit>::failure("Could not create WebView data directory");
    }
    std::error_code error;
    std::filesystem::create_directories(folder.value(), error);
    if (error) {
        log::write(log::Level::Error, log_target,
                   "gui: " + folder.value().string() + ": " + error.message());
        return Result<Unit>::failure("Could not create WebView data directory");
    }
    return Unit{};
}

std::vector<std::string> scripts_for(MainThread& main, const platform::WebViewBackend& backend) {
    InitScriptInputs inputs;
    inputs.initial_events = full_state_events(main);
    // A view made while the host has the editor hidden starts with its picture stopped.
    if (main.gui->hidden)
        inputs.initial_events.insert(inputs.initial_events.end() - 1, visibility_event(false));
    inputs.send_script = ui::send_script();
    inputs.custom_protocol = custom_protocol_name;
    inputs.custom_protocol_url = backend.custom_protocol_url(custom_protocol_name);
    inputs.host_has_undo = main.host_extensions.undo != nullptr;
    inputs.info = &build_info();
    return init_scripts(inputs);
}

} // namespace

Result<std::filesystem::path> web_view_data_folder(const std::string& name) {
    auto folder = io::user_data_folder(platform::system_folders());
    if (!folder) return folder;
    return *folder / name;
}

BuildResult build_web_view(MainThread& main, std::uintptr_t parent,
                           platform::WebViewBounds bounds) {
    GuiState& gui = *main.gui;
    platform::WebViewBackend& backend = *gui.platform.backend;

    // Named while the thread still has its own DPI awareness: the editor opens with that one.
    const auto folder = web_view_data_folder(gui.platform.windows->web_view_folder_name());
    if (auto created = create_data_folder(folder); !created)
        return BuildResult::failure(created.error());

    platform::WebViewConfig config;
    config.parent_window = parent;
    config.bounds = bounds;
    config.html = std::string(ui::editor_document());
    config.init_scripts = scripts_for(main, backend);
    config.custom_protocol = custom_protocol_name;
    // Dereferenced only after create_data_folder has succeeded, which rules out a failed folder
    // result here.
    config.data_folder = *folder;
    // The document's text goes to the tick unchanged; decoding it is the tick's job.
    config.on_message = [&main](std::string text) {
        main.tick_state.post_editor_message(std::move(text));
        // The host is asked for a callback so that the tick runs soon and drains the posted
        // message.
        if (main.host != nullptr && main.host->request_callback != nullptr)
            main.host->request_callback(main.host);
    };
    // The handler keeps its own copy of the stream handle as it is now. With none, every request
    // is answered with the JSON text null.
    config.on_custom_protocol = [stream = main.spectrum_stream](
                                    const platform::CustomProtocolRequest& request) {
        return answer_custom_protocol(request,
                                      [&](const platform::CustomProtocolRequest&) -> RouteAnswer {
                                          if (!stream) return std::string("null");
                                          return stream->take_latest_json();
                                      });
    };
    config.on_navigation = [open_url = gui.platform.open_url](const std::string& uri) {
        return allow_navigation(uri, open_url);
    };

    try {
        // Starts as a failure, so a window context that never runs the callback still yields an
        // error.
        BuildResult view = BuildResult::failure("WebView child build failed");
        gui.platform.windows->in_window_context(parent,
                                                [&] { view = backend.create(std::move(config)); });
        if (!view) {
            log::write(log::Level::Error, log_target,
                       "gui: WebView child build failed: " + view.error());
            return BuildResult::failure(view.error());
        }
        return view;
    } catch (...) {
        log::write(log::Level::Error, log_target, "gui: WebView child build panicked");
        return BuildResult::failure("WebView child build panicked");
    }
}

} // namespace nivora::shell::gui
