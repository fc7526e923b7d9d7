/*
 * Implements the Win32 cursor lock. `start` subclasses the editor window, registers that window
 * for raw mouse input, clips the cursor to the pixel under it, takes the mouse capture and only
 * then starts the tracker; a step that fails undoes the ones before it. While installed, the
 * static procedure finds its lock through the mutex-guarded slot and hands each message to
 * `handle`. `handle` turns raw mouse motion and the messages that end a drag into tracker events,
 * queued for `take_events` and signalled through `on_event`. `stop` (also run by the destructor)
 * undoes every step in reverse and logs each step that fails.
 */
#if defined(_WIN32)

#include "platform/windows/win32_cursor_lock.h"

#include "framework/boundary.h"
#include "framework/log/logger.h"
#include "platform/windows/win32_text.h"

#include <mutex>
#include <string>
#include <utility>

namespace nivora::platform {
namespace {

constexpr std::string_view log_target = "vesk_plugin::platform::windows";
// HID usage page 1 with usage 2 selects the mouse in a raw input registration.
constexpr USHORT generic_desktop_page = 1;
constexpr USHORT mouse_usage = 2;

// The lock whose procedure is installed, if any. The mutex is held only to read or change it.
std::mutex slot_mutex;
Win32CursorLock* slot = nullptr;

void publish(Win32CursorLock* lock) {
    std::lock_guard guard(slot_mutex);
    slot = lock;
}

Win32CursorLock* published() {
    std::lock_guard guard(slot_mutex);
    return slot;
}

void log_stop_failure(const char* what, const std::string& error) {
    log::write(log::Level::Error, log_target,
               std::string("Error stopping cursor lock: ") + what + error);
}

// The high bit of GetKeyState is set while the key is down. Shift comes first and Alt (VK_MENU)
// second, in LockModifiers' member order.
LockModifiers modifiers_now() {
    return {(GetKeyState(VK_SHIFT) & 0x8000) != 0, (GetKeyState(VK_MENU) & 0x8000) != 0};
}

// Gives the virtual screen's origin and size, then the primary screen's size, in ScreenMetrics'
// aggregate order, for absolute_to_screen.
ScreenMetrics screen_metrics() {
    return {GetSystemMetrics(SM_XVIRTUALSCREEN),  GetSystemMetrics(SM_YVIRTUALSCREEN),
            GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN),
            GetSystemMetrics(SM_CXSCREEN),        GetSystemMetrics(SM_CYSCREEN)};
}

} // namespace

// Runs `stop` inside the boundary wrapper so that an exception during teardown is logged and does
// not leave the destructor.
Win32CursorLock::~Win32CursorLock() {
    catch_at_boundary_void(
        [&] { stop(); },
        [] { log::write(log::Level::Error, log_target, "cursor lock teardown panicked"); });
}

Result<Unit> Win32CursorLock::start(HWND window, std::function<void()> on_event) {
    // Returns at once when a drag is tracked, so the window and callback of the lock in force are
    // not replaced.
    if (tracker_.active()) return Unit{};
    window_ = window;
    on_event_ = std::move(on_event);
    // The procedure can still be installed after the tracker has ended on its own. Subclassing
    // again would store our own procedure as the previous one, and `handle` would then forward to
    // itself without end.
    if (!procedure_replaced_) {
        // Published before the swap so that the first message reaching `procedure` already finds
        // this lock.
        publish(this);
        SetLastError(ERROR_SUCCESS);
        const LONG_PTR previous =
            SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&procedure));
        // 0 is also what a window without a procedure of its own answers; the error tells them
        // apart.
        if (previous == 0 && GetLastError() != ERROR_SUCCESS) {
            const std::string error = win32::last_error_text();
            publish(nullptr);
            return Result<Unit>::failure("failed to subclass the editor window: " + error);
        }
        // `handle` forwards every message to this procedure.
        previous_procedure_ = reinterpret_cast<WNDPROC>(previous);
        procedure_replaced_ = true;
    }

    if (auto registered = register_raw_input(); !registered) {
        restore_procedure();
        return Result<Unit>::failure("failed to register raw input: " + registered.error());
    }

    POINT position{};
    std::string clip_error;
    if (!GetCursorPos(&position)) {
        clip_error = win32::last_error_text();
    } else {
        // A 1x1 rectangle: a cursor at (300, 200) gives {300, 200, 301, 201}, which holds it on
        // that one pixel.
        const RECT pixel{position.x, position.y, position.x + 1, position.y + 1};
        if (!calls_.clip_cursor(&pixel)) clip_error = win32::last_error_text();
    }
    // Undoes the earlier steps in reverse order, raw input and then the procedure, before failing.
    if (!clip_error.empty()) {
        if (auto restored = restore_raw_input(); !restored) {
            log_stop_failure("failed to unregister raw input: ", restored.error());
        }
        restore_procedure();
        return Result<Unit>::failure("failed to clip cursor: " + clip_error);
    }
    clipped_ = true;
    // `stop` moves the cursor back here.
    saved_position_ = position;

    SetCapture(window);
    captured_ = true;
    // Started last, so `active()` and the early return in `start` report a lock only once every
    // step has succeeded.
    tracker_.start();
    return Unit{};
}

// ShowCursor keeps a display counter. `hidden_` pairs the calls, so the counter drops at most once
// and `stop`'s set_hidden(false) raises it back.
void Win32CursorLock::set_hidden(bool hidden) {
    if (hidden && !hidden_) {
        ShowCursor(FALSE);
        hidden_ = true;
    } else if (!hidden && hidden_) {
        ShowCursor(TRUE);
        hidden_ = false;
    }
}

void Win32CursorLock::stop() {
    // Stopped first so that messages caused by the teardown (ReleaseCapture sends
    // WM_CAPTURECHANGED) no longer queue events.
    tracker_.stop();
    // Releases the capture only while this window still holds it, so a capture taken since by
    // another window is left alone.
    if (captured_ && GetCapture() == window_) {
        if (!ReleaseCapture())
            log_stop_failure("failed to release capture: ", win32::last_error_text());
    }
    captured_ = false;
    if (clipped_) {
        if (!calls_.clip_cursor(nullptr))
            log_stop_failure("failed to unclip cursor: ", win32::last_error_text());
        clipped_ = false;
    }
    if (saved_position_) {
        if (!SetCursorPos(saved_position_->x, saved_position_->y)) {
            log_stop_failure("failed to restore cursor position: ", win32::last_error_text());
        }
        saved_position_.reset();
    }
    if (raw_input_registered_) {
        if (auto restored = restore_raw_input(); !restored)
            log_stop_failure("failed to unregister raw input: ", restored.error());
    }
    set_hidden(false);
    restore_procedure();
}

std::vector<CursorLockEvent> Win32CursorLock::take_events() {
    return std::exchange(events_, {});
}

Result<Unit> Win32CursorLock::register_raw_input() {
    // The process has one mouse registration; the host may hold it (its own raw input). Kept to
    // be put back when the lock ends.
    host_raw_input_.reset();
    // Two calls: the first, with no buffer, asks for the count; the second fills the vector. If
    // the second call fails, nothing is kept. When several mouse entries appear, the last one
    // wins.
    UINT count = 0;
    GetRegisteredRawInputDevices(nullptr, &count, sizeof(RAWINPUTDEVICE));
    std::vector<RAWINPUTDEVICE> devices(count);
    if (count > 0 && GetRegisteredRawInputDevices(devices.data(), &count, sizeof(RAWINPUTDEVICE)) !=
                         static_cast<UINT>(-1)) {
        for (const RAWINPUTDEVICE& device : devices) {
            if (device.usUsagePage == generic_desktop_page && device.usUsage == mouse_usage) {
                host_raw_input_ = device;
            }
        }
    }
    // Registers a mouse entry with `window_` as its target, so WM_INPUT arrives at the subclassed
    // editor window. It replaces the process's mouse registration.
    const RAWINPUTDEVICE mouse{generic_desktop_page, mouse_usage, 0, window_};
    if (!calls_.register_raw_input(&mouse, 1, sizeof mouse))
        return Result<Unit>::failure(win32::last_error_text());
    raw_input_registered_ = true;
    return Unit{};
}

Result<Unit> Win32CursorLock::restore_raw_input() {
    // Cleared first, so `stop` does not retry a restore that has already failed.
    raw_input_registered_ = false;
    // With a saved host registration, that registration is put back as it was. Without one, our
    // entry is removed with RIDEV_REMOVE and a null target.
    const RAWINPUTDEVICE mouse =
        host_raw_input_ ? *host_raw_input_
                        : RAWINPUTDEVICE{generic_desktop_page, mouse_usage, RIDEV_REMOVE, nullptr};
    host_raw_input_.reset();
    if (!calls_.register_raw_input(&mouse, 1, sizeof mouse))
        return Result<Unit>::failure(win32::last_error_text());
    return Unit{};
}

void Win32CursorLock::restore_procedure() {
    if (!procedure_replaced_) return;
    // From here `procedure` finds no lock and answers with DefWindowProcW.
    publish(nullptr);
    SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous_procedure_));
    procedure_replaced_ = false;
    previous_procedure_ = nullptr;
}

LRESULT CALLBACK Win32CursorLock::procedure(HWND window, UINT message, WPARAM wparam,
                                            LPARAM lparam) {
    // If a handler throws, the failure is logged and the message gets 0.
    return catch_at_boundary<LRESULT>(
        0,
        [&] {
            Win32CursorLock* lock = published();
            if (lock == nullptr) return DefWindowProcW(window, message, wparam, lparam);
            return lock->handle(window, message, wparam, lparam);
        },
        [] {
            log::write(log::Level::Error, log_target,
                       "Plugin panicked: cursor lock window procedure");
        });
}

LRESULT Win32CursorLock::handle(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // Messages become events only while a drag is tracked. Every message, tracked or not, still
    // reaches the previous procedure.
    if (tracker_.active()) {
        switch (message) {
        case WM_INPUT:
            read_raw_input(lparam);
            break;
        case WM_LBUTTONUP:
            queue(tracker_.button_released(modifiers_now()));
            break;
        case WM_KILLFOCUS:
            queue(tracker_.focus_lost(modifiers_now()));
            break;
        case WM_CANCELMODE:
            queue(tracker_.cancelled(modifiers_now()));
            break;
        case WM_CAPTURECHANGED:
            // lParam is the window that gains the capture.
            queue(tracker_.capture_changed(reinterpret_cast<HWND>(lparam) == window_,
                                           modifiers_now()));
            break;
        default:
            break;
        }
    }
    if (previous_procedure_ != nullptr)
        return CallWindowProcW(previous_procedure_, window, message, wparam, lparam);
    return DefWindowProcW(window, message, wparam, lparam);
}

void Win32CursorLock::read_raw_input(LPARAM lparam) {
    RAWINPUT input{};
    UINT size = sizeof input;
    // Reads into a RAWINPUT on the stack with `size` set to its size. A read that fails or a
    // record that is not from the mouse is ignored.
    if (GetRawInputData(reinterpret_cast<HRAWINPUT>(lparam), RID_INPUT, &input, &size,
                        sizeof(RAWINPUTHEADER)) == static_cast<UINT>(-1) ||
        input.header.dwType != RIM_TYPEMOUSE) {
        return;
    }
    const RAWMOUSE& mouse = input.data.mouse;
    // Absolute motion goes through absolute_to_screen with the current screen metrics.
    // MOUSE_VIRTUAL_DESKTOP tells it whether the coordinates span the virtual desktop.
    if ((mouse.usFlags & MOUSE_MOVE_ABSOLUTE) != 0) {
        const bool virtual_desktop = (mouse.usFlags & MOUSE_VIRTUAL_DESKTOP) != 0;
        queue(tracker_.absolute_motion(
            absolute_to_screen(mouse.lLastX, mouse.lLastY, virtual_desktop, screen_metrics()),
            modifiers_now()));
    } else {
        // Relative motion passes lLastX and lLastY as deltas.
        queue(tracker_.relative_motion(mouse.lLastX, mouse.lLastY, modifiers_now()));
    }
}

void Win32CursorLock::queue(const std::optional<CursorLockEvent>& event) {
    // The tracker returns no event for input it ignores. The callback runs after the push, so the
    // event is already there for `take_events`.
    if (!event) return;
    events_.push_back(*event);
    if (on_event_) on_event_();
}

} // namespace nivora::platform

#endif
