// DOM KeyboardEvent.code to the X11 keycode of the same physical key. On Linux, X servers number
// keys as the kernel's evdev codes plus 8, whatever the keyboard layout, and DOM codes name
// physical keys too, so one table serves every layout.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace nivora::platform {

// The keycode, or nothing for a code without a key here (e.g. "Fn", "Unidentified").
std::optional<std::uint8_t> x11_keycode(std::string_view dom_code);

// The evdev code the keycode comes from (for tests against the kernel's numbering).
std::optional<std::uint16_t> evdev_code(std::string_view dom_code);

} // namespace nivora::platform
