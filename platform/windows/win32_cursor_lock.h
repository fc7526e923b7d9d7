// The cursor lock of a knob drag on Win32. The editor's window is subclassed for the lock's
// length; its procedure reads raw mouse input and the messages that end a drag, and queues the
// events for the GUI tick. The cursor is clipped to one pixel where the drag began and held by
// the window's capture. A lock that cannot be set up is fully undone.
//
// One lock's procedure is installed at a time in the process: a process-wide slot, behind a
// mutex, lets the window procedure (a plain function) find its lock.
#pragma once

#include "framework/result.h"
#include "platform/input/cursor_lock_tracker.h"
#include "platform/windows/windows_api.h"

#include <functional>
#include <optional>
#include <vector>

namespace nivora::platform {

// The system calls a lock makes that can fail for reasons outside the plug-in; tests replace
// them to see a failure undone.
struct CursorLockCalls {
    BOOL(WINAPI* clip_cursor)(const RECT*) = ::ClipCursor;
    BOOL(WINAPI* register_raw_input)(PCRAWINPUTDEVICE, UINT, UINT) = ::RegisterRawInputDevices;
};

class Win32CursorLock {
  public:
    explicit Win32CursorLock(CursorLockCalls calls = {}) : calls_(calls) {}
    // [main thread] Ends a lock still in force.
    ~Win32CursorLock();
    Win32CursorLock(const Win32CursorLock&) = delete;
    Win32CursorLock& operator=(const Win32CursorLock&) = delete;

    // [main thread] All of these. `on_event` follows each queued event (the host's request
    // for a tick). A lock already in force stays as it is.
    Result<Unit> start(HWND window, std::function<void()> on_event);
    void set_hidden(bool hidden);
    // Undoes whatever the lock did, logging each step that fails; harmless without a lock.
    void stop();
    bool active() const { return tracker_.active(); }
    std::vector<CursorLockEvent> take_events();

    // The window procedure while a lock is installed.
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  private:
    LRESULT handle(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    void read_raw_input(LPARAM lparam);
    void queue(const std::optional<CursorLockEvent>& event);
    Result<Unit> register_raw_input();
    // Puts the host's own registration for the mouse back, or removes ours.
    Result<Unit> restore_raw_input();
    void restore_procedure();

    const CursorLockCalls calls_;
    CursorLockTracker tracker_;
    HWND window_ = nullptr;
    WNDPROC previous_procedure_ = nullptr;
    bool procedure_replaced_ = false;
    bool raw_input_registered_ = false;
    std::optional<RAWINPUTDEVICE> host_raw_input_; // the mouse registration ours replaced
    bool clipped_ = false;
    bool captured_ = false;
    std::optional<POINT> saved_position_;
    bool hidden_ = false;
    std::function<void()> on_event_;
    std::vector<CursorLockEvent> events_;
};

} // namespace nivora::platform
