/*
 * Picks the native handle out of a host's clap_window_t, but only when its api string matches this
 * platform's window api.
 */
#include "shell/gui/window_api.h"

#include <cstring>

namespace nivora::shell::gui {

std::optional<std::uintptr_t> native_parent_handle(const clap_window_t* window) {
    // strcmp compares the text, so a host's own copy of the api string still matches.
    if (window == nullptr || window->api == nullptr || std::strcmp(window->api, window_api) != 0) {
        return std::nullopt;
    }
#if defined(_WIN32)
    return reinterpret_cast<std::uintptr_t>(window->win32);
#else
    return static_cast<std::uintptr_t>(window->x11);
#endif
}

} // namespace nivora::shell::gui
