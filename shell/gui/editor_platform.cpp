/*
 * Assembles an instance's editor platform on each call. On Linux one editor session sits behind
 * the web view backend, the parent window and the input factory; elsewhere the local backend is
 * used with Win32 or default window services. Every platform opens links with the system opener. A
 * test replacement, when installed, is returned as a copy instead.
 */
#include "shell/gui/editor_platform.h"

#include "platform/opener.h"
#include "shell/gui/platform_editor_input.h"
#include "shell/gui/win32_parent_window.h"
#if defined(__linux__)
#include "platform/editor_client/remote_web_view.h"
#include "shell/gui/remote_editor.h"
#endif

#include <mutex>

namespace nivora::shell::gui {
namespace {

// Instances on different hosts' main threads may init at once; the lock keeps the copy whole.
std::mutex replacement_mutex;
std::optional<EditorPlatform> replacement_platform;

} // namespace

EditorPlatform editor_platform() {
    {
        std::lock_guard lock(replacement_mutex);
        // A test replacement takes precedence, and none of the platform's own pieces are built
        // then.
        if (replacement_platform) return *replacement_platform;
    }
    EditorPlatform platform;
#if defined(__linux__)
    // One editor process per instance, shared by the view, the window size and the input.
    auto session = std::make_shared<platform::EditorSession>(platform::launch_embedded_editor);
    platform.backend = std::make_shared<platform::RemoteWebViewBackend>(session);
    platform.windows = std::make_shared<RemoteParentWindow>(session);
    // The factory captures the session's shared pointer, so every input it makes talks to the same
    // editor process as the backend and window.
    platform.make_input = [session](const clap_host_t*) -> std::unique_ptr<EditorInput> {
        return std::make_unique<RemoteEditorInput>(session);
    };
#else
    platform.backend = platform::make_platform_web_view_backend();
#if defined(_WIN32)
    platform.windows = std::make_shared<Win32ParentWindow>();
#else
    platform.windows = std::make_shared<ParentWindowServices>();
#endif
    platform.make_input = [](const clap_host_t* host) -> std::unique_ptr<EditorInput> {
        return std::make_unique<PlatformEditorInput>(host,
                                                     platform::make_platform_input_services());
    };
#endif
    platform.open_url = [](const std::string& url) { return platform::open_with_system(url); };
    return platform;
}

void set_editor_platform_for_tests(std::optional<EditorPlatform> replacement) {
    std::lock_guard lock(replacement_mutex);
    // An empty optional clears the replacement, so instances initialised afterwards get the
    // platform's own pieces again.
    replacement_platform = std::move(replacement);
}

} // namespace nivora::shell::gui
