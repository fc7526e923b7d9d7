/*
 * Implements InputServices on Win32. Cursor and window positions come from GetCursorPos,
 * SetCursorPos and ClientToScreen, and the cursor lock is delegated to a Win32CursorLock. Window
 * handles travel as uintptr_t and are cast back and forth by `hwnd` and `handle`. `key_target`
 * picks between the host's root window and the focused window. `post_key` turns a ForwardedKey
 * into its key message, with the scan code in lParam, and posts it to that target.
 */
#if defined(_WIN32)

#include "platform/windows/win32_input.h"

#include "platform/windows/win32_text.h"

#include <charconv>
#include <string>

namespace nivora::platform {
namespace {

HWND hwnd(std::uintptr_t window) {
    return reinterpret_cast<HWND>(window);
}
std::uintptr_t handle(HWND window) {
    return reinterpret_cast<std::uintptr_t>(window);
}

// Gives lowercase hex without a prefix, e.g. 256 gives "100". Eight characters hold any 32-bit
// value.
std::string hex(std::uint32_t value) {
    char buffer[8];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, 16).ptr;
    return std::string(buffer, end);
}

// The window with the keyboard focus in the foreground window's thread, if the system says.
std::optional<FocusedWindow> focused_window(HWND editor) {
    const HWND foreground = GetForegroundWindow();
    if (foreground == nullptr) return std::nullopt;
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    // Focus is tracked per thread, so it is asked of the foreground window's thread, which may
    // belong to another process. The result is none when there is no foreground window, the call
    // fails or that thread has no focus window.
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(foreground, nullptr), &info) ||
        info.hwndFocus == nullptr) {
        return std::nullopt;
    }
    const HWND focus = info.hwndFocus;
    // IsChild accepts any descendant, so a window nested deep inside the editor counts as the
    // editor.
    const bool in_editor = editor != nullptr && (focus == editor || IsChild(editor, focus));
    return FocusedWindow{handle(focus), handle(GetAncestor(focus, GA_ROOT)), in_editor};
}

} // namespace

Result<ScreenPoint> Win32Input::pointer_position() {
    POINT point{};
    if (!GetCursorPos(&point)) return Result<ScreenPoint>::failure(win32::last_error_text());
    return ScreenPoint{point.x, point.y};
}

Result<Unit> Win32Input::move_pointer(ScreenPoint position) {
    if (!SetCursorPos(position.x, position.y))
        return Result<Unit>::failure(win32::last_error_text());
    return Unit{};
}

Result<ScreenPoint> Win32Input::window_origin(std::uintptr_t window) {
    // Point (0, 0) of the client area, mapped to screen coordinates, gives the client area's
    // top-left corner.
    POINT origin{0, 0};
    if (!ClientToScreen(hwnd(window), &origin))
        return Result<ScreenPoint>::failure(win32::last_error_text());
    return ScreenPoint{origin.x, origin.y};
}

Result<Unit> Win32Input::start_cursor_lock(std::uintptr_t editor_window,
                                           std::function<void()> on_event) {
    return lock_.start(hwnd(editor_window), std::move(on_event));
}

std::uintptr_t Win32Input::key_target(std::uintptr_t parent_window, std::uintptr_t editor_window) {
    const HWND root = GetAncestor(hwnd(parent_window), GA_ROOT);
    // Falls back to the parent itself when it has no root ancestor.
    return key_target_window(handle(root != nullptr ? root : hwnd(parent_window)),
                             focused_window(hwnd(editor_window)));
}

Result<Unit> Win32Input::post_key(std::uintptr_t target, const ForwardedKey& key) {
    // MAPVK_VK_TO_VSC_EX keeps the extended-key prefix in the high byte; key_lparam builds lParam
    // from that.
    const UINT scan_code = MapVirtualKeyW(key.virtual_key, MAPVK_VK_TO_VSC_EX);
    return post_key_message(target, static_cast<std::uint32_t>(key_message(key)), key.virtual_key,
                            static_cast<std::int32_t>(key_lparam(key, scan_code)));
}

Result<Unit> Win32Input::post_key_message(std::uintptr_t target, std::uint32_t message,
                                          std::uint32_t virtual_key, std::int32_t lparam) {
    // PostMessageW to no window would post to this thread's own queue.
    if (target == 0) return Result<Unit>::failure("win32: no window to post the key to");
    // lParam's bits travel as they are (bit 31 set for a key up).
    const auto bits = static_cast<LPARAM>(static_cast<std::uint32_t>(lparam));
    if (!PostMessageW(hwnd(target), message, virtual_key, bits)) {
        return Result<Unit>::failure("win32: PostMessageW failed message=0x" + hex(message) +
                                     " virtual_key=" + std::to_string(virtual_key) +
                                     "; error=" + win32::last_error_text());
    }
    return Unit{};
}

// Uses the default CursorLockCalls, which are the real ClipCursor and RegisterRawInputDevices.
std::unique_ptr<InputServices> make_platform_input_services() {
    return std::make_unique<Win32Input>();
}

} // namespace nivora::platform

#endif
