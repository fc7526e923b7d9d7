/*
 * Turns a forwarded key into Win32 terms (the message number, the extended flag and the lParam
 * bits) and picks the window that receives it.
 */
#include "platform/input/key_forwarding.h"

#include <array>

namespace nivora::platform {

KeyMessage key_message(const ForwardedKey& key) {
    // With Alt held, the system-key messages are used instead of the plain ones.
    if (key.alt) return key.down ? KeyMessage::sys_key_down : KeyMessage::sys_key_up;
    return key.down ? KeyMessage::key_down : KeyMessage::key_up;
}

bool is_extended_key(const ForwardedKey& key) {
    if (key.location == 2) return true;
    static constexpr std::array<std::string_view, 12> extended_codes = {
        "End",     "Home",      "PageUp",    "PageDown",   "Insert",  "Delete",
        "ArrowUp", "ArrowDown", "ArrowLeft", "ArrowRight", "NumLock", "NumpadDivide",
    };
    // Both the DOM code and the virtual-key code are checked, so either one alone marks the key as
    // extended.
    for (const auto code : extended_codes) {
        if (key.code == code) return true;
    }
    const std::uint32_t vk = key.virtual_key;
    return (vk >= 33 && vk <= 40) || vk == 45 || vk == 46 || vk == 111 || vk == 144;
}

std::uint32_t key_lparam(const ForwardedKey& key, std::uint32_t scan_code) {
    // Example: a repeated KeyA down with Alt and scan code 0x1E gives 1 | 0x1E0000 | 1<<29 | 1<<30
    // = 0x601E0001.
    std::uint32_t lparam = 1;
    lparam |= (scan_code & 0xFFu) << 16;
    if (is_extended_key(key)) lparam |= 1u << 24;
    if (key.alt) lparam |= 1u << 29;
    if (!key.down || key.repeat) lparam |= 1u << 30;
    if (!key.down) lparam |= 1u << 31;
    return lparam;
}

std::uintptr_t key_target_window(std::uintptr_t root, const std::optional<FocusedWindow>& focus) {
    // A zero window, a focus under another top-level window, or a focus in the editor itself all
    // fall back to root.
    if (focus && focus->window != 0 && focus->root == root && !focus->is_editor_or_inside) {
        return focus->window;
    }
    return root;
}

} // namespace nivora::platform
