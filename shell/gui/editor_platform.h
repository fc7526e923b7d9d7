// The platform pieces an instance's editor uses: the web view backend, the window services,
// the pointer and keyboard services and the opener for web links. Each instance takes them at
// init. Tests replace them process-wide, so that an instance created through the plug-in's
// entry runs with a fake web view.
#pragma once

#include "platform/web_view.h"
#include "shell/gui/editor_input.h"
#include "shell/gui/navigation_policy.h"
#include "shell/gui/parent_window.h"

#include <clap/all.h>
#include <functional>
#include <memory>
#include <optional>

namespace nivora::shell::gui {

struct EditorPlatform {
    std::shared_ptr<platform::WebViewBackend> backend;
    std::shared_ptr<ParentWindowServices> windows;
    // Given the instance's host, for the callback requests of cursor-lock events.
    std::function<std::unique_ptr<EditorInput>(const clap_host_t*)> make_input;
    OpenUrl open_url;
};

// [main thread] The platform's own pieces, or the ones a test installed.
EditorPlatform editor_platform();

// [main thread, tests] Instances initialised from now on use `replacement`; nothing restores
// the platform's own.
void set_editor_platform_for_tests(std::optional<EditorPlatform> replacement);

} // namespace nivora::shell::gui
