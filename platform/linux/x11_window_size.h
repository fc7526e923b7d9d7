// The size of an X11 window the host owns, read through the editor's running GTK.
#pragma once

#include <cstdint>
#include <optional>

namespace nivora::platform {

struct X11WindowSize {
    std::uint32_t width = 0; // physical pixels
    std::uint32_t height = 0;
};

// [main thread] None while no editor has started GTK (asking never starts it), or when the
// window is gone or not a window: X errors are trapped, never fatal.
std::optional<X11WindowSize> x11_window_size(std::uintptr_t window);

} // namespace nivora::platform
