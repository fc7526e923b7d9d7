/*
 * Reports the X11 parent window's size as a ClientSize, or nothing when the X server query returns
 * none.
 */
#if defined(__linux__)

#include "shell/gui/x11_parent_window.h"

#include "platform/linux/x11_window_size.h"

namespace nivora::shell::gui {

std::optional<ClientSize> X11ParentWindow::client_size(std::uintptr_t window) {
    const auto size = platform::x11_window_size(window);
    if (!size) return std::nullopt;
    return ClientSize{size->width, size->height};
}

} // namespace nivora::shell::gui

#endif
