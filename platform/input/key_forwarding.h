// The rules for handing a key the editor did not use to the host's window: which message it
// becomes, when it is an extended key, the lParam that describes it, and which window gets it.
// Windows posts exactly these messages; X11 turns the same decisions into a key event. Kept
// apart from both so they are tested once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nivora::platform {

// A "ForwardKeyPress" from the editor.
struct ForwardedKey {
    bool down = true;
    std::uint32_t virtual_key = 0; // Windows virtual-key code, as the document reports it
    std::string code;              // DOM KeyboardEvent.code, e.g. "KeyA", "ControlRight"
    std::int32_t location = 0;     // DOM KeyboardEvent.location: 2 is a right-hand key
    bool repeat = false;
    bool alt = false;
};

// The Win32 message numbers.
enum class KeyMessage : std::uint32_t {
    key_down = 0x100,
    key_up = 0x101,
    sys_key_down = 0x104,
    sys_key_up = 0x105,
};

KeyMessage key_message(const ForwardedKey& key);

// Right-hand keys, the navigation block, NumLock and the numpad's divide key.
bool is_extended_key(const ForwardedKey& key);

// Repeat count 1; the low byte of `scan_code` (MapVirtualKeyW with MAPVK_VK_TO_VSC_EX) in bits
// 16-23; the extended flag in bit 24; Alt in bit 29; bit 30 for a key up or a repeated key down;
// bit 31 for a key up.
std::uint32_t key_lparam(const ForwardedKey& key, std::uint32_t scan_code);

// The window that had the keyboard focus in the host, as the window system reports it.
struct FocusedWindow {
    std::uintptr_t window = 0;
    std::uintptr_t root = 0;          // its top-level window
    bool is_editor_or_inside = false; // the editor's own window or one of its descendants
};

// Where a forwarded key goes: the focused window when it belongs to the host's top-level window
// `root` and is not the editor; otherwise (no focus known, another application, the editor
// itself) `root`.
std::uintptr_t key_target_window(std::uintptr_t root, const std::optional<FocusedWindow>& focus);

} // namespace nivora::platform
