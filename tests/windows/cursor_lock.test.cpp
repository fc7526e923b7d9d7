// The Win32 cursor lock on a real subclassed window (Wine, null display driver): what ends a
// lock and how often, the cursor put back, the host's raw input registration given back, and a
// lock that fails half way leaving nothing behind.
#include "platform/windows/win32_input.h"
#include "tests/windows/test_windows.h"

#include <gtest/gtest.h>
#include <optional>
#include <variant>
#include <vector>

using namespace nivora::platform;
using nivora::Result;
using nivora::Unit;
using nivora::windows_test::TestWindows;

namespace {

// Drives Win32Input's cursor lock on the editor window of TestWindows, then checks the system
// state with plain Win32 queries: the window procedure, capture, the clip rectangle, ShowCursor's
// counter and the registered raw mouse device. The fixture pins the cursor at (120, 110) before
// each test and remembers the editor's procedure, so every check compares against the state from
// before the lock. TearDown clears the clip and removes any raw mouse registration, so leftovers
// from one test cannot reach the next. Failure paths come from a CursorLockCalls whose clip or raw
// input call is replaced by a stub that fails. mouse_registration asks once for the count and once
// for the devices, and returns the first entry with the mouse pair (page 1, usage 2), or nothing.
std::optional<RAWINPUTDEVICE> mouse_registration() {
    UINT count = 0;
    GetRegisteredRawInputDevices(nullptr, &count, sizeof(RAWINPUTDEVICE));
    std::vector<RAWINPUTDEVICE> devices(count);
    if (count > 0) GetRegisteredRawInputDevices(devices.data(), &count, sizeof(RAWINPUTDEVICE));
    for (const RAWINPUTDEVICE& device : devices) {
        if (device.usUsagePage == 1 && device.usUsage == 2) return device;
    }
    return std::nullopt;
}

// Registers the mouse pair for target with the given flags. ASSERT_TRUE inside a void helper only
// returns from this helper, so the calling test goes on after a failed registration.
void register_mouse(HWND target, DWORD flags = 0) {
    const RAWINPUTDEVICE mouse{1, 2, flags, target};
    ASSERT_TRUE(RegisterRawInputDevices(&mouse, 1, sizeof mouse));
}

// RIDEV_REMOVE needs a null target. The result is ignored, so TearDown also works when nothing is
// registered.
void remove_mouse() {
    const RAWINPUTDEVICE mouse{1, 2, RIDEV_REMOVE, nullptr};
    RegisterRawInputDevices(&mouse, 1, sizeof mouse);
}

// ShowCursor's counter: below 0 the cursor is hidden.
int cursor_display_count() {
    // ShowCursor returns the counter after its change. Showing once and hiding again reads the
    // counter raised by one and leaves it as it was. For example, a counter of 0 returns 1 here,
    // and the helper reports 0.
    const int count = ShowCursor(TRUE);
    ShowCursor(FALSE);
    return count - 1;
}

POINT cursor() {
    POINT point{};
    GetCursorPos(&point);
    return point;
}

LONG_PTR procedure_of(HWND window) {
    return GetWindowLongPtrW(window, GWLP_WNDPROC);
}

// Each CursorLockEnd adds a bool, which counts as 0 or 1.
int ends(const std::vector<CursorLockEvent>& events) {
    int found = 0;
    for (const auto& event : events)
        found += std::holds_alternative<CursorLockEnd>(event);
    return found;
}

// Replaces ClipCursor in CursorLockCalls. It refuses every clip with ERROR_ACCESS_DENIED, so the
// lock's clip step fails.
BOOL WINAPI failing_clip(const RECT*) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
}

// Only an add for a window that has a parent is refused. Removals and adds for parentless windows
// go to the real RegisterRawInputDevices.
BOOL WINAPI failing_registration(PCRAWINPUTDEVICE devices, UINT count, UINT size) {
    // Only ours fails: putting the host's registration back must still work.
    if (devices[0].hwndTarget != nullptr && (devices[0].dwFlags & RIDEV_REMOVE) == 0 &&
        GetParent(devices[0].hwndTarget) != nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return RegisterRawInputDevices(devices, count, size);
}

class CursorLockTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The clip expectations below are written against this point: a lock pins the cursor to
        // the 1x1 rectangle at (120, 110).
        SetCursorPos(120, 110);
        original_procedure = procedure_of(windows.editor);
    }
    void TearDown() override {
        // Also undone here, so a test that fails before stopping its lock does not leave the
        // cursor clipped or the mouse registered.
        ClipCursor(nullptr);
        remove_mouse();
    }
    Result<Unit> start(Win32Input& input) {
        // Locks the editor window. The callback counts how often the lock reports its end, and the
        // tests compare that count with the events.
        return input.start_cursor_lock(reinterpret_cast<std::uintptr_t>(windows.editor),
                                       [this] { ++callbacks; });
    }
    // Checks that a lock's changes are all gone: no active lock, the original procedure, capture
    // elsewhere, and a clip wider than one pixel. When the cursor is not clipped, GetClipCursor
    // reports the whole screen.
    void expect_fully_undone(Win32Input& input) {
        EXPECT_FALSE(input.cursor_lock_active());
        EXPECT_EQ(procedure_of(windows.editor), original_procedure);
        EXPECT_NE(GetCapture(), windows.editor);
        RECT clip{};
        GetClipCursor(&clip);
        EXPECT_GT(clip.right - clip.left, 1);
    }

    TestWindows windows;
    LONG_PTR original_procedure = 0;
    int callbacks = 0;
};

} // namespace

TEST_F(CursorLockTest, StartPinsTheCursorCapturesAndSubclasses) {
    Win32Input input;
    ASSERT_TRUE(start(input).ok());
    EXPECT_TRUE(input.cursor_lock_active());
    EXPECT_NE(procedure_of(windows.editor), original_procedure);
    EXPECT_EQ(GetCapture(), windows.editor);
    RECT clip{};
    GetClipCursor(&clip);
    // Right and bottom are exclusive, so 120..121 by 110..111 holds only the pixel (120, 110) the
    // cursor was on.
    EXPECT_EQ(clip.left, 120);
    EXPECT_EQ(clip.top, 110);
    EXPECT_EQ(clip.right, 121);
    EXPECT_EQ(clip.bottom, 111);

    // A second start changes nothing; only the visibility follows each request.
    const int shown = cursor_display_count();
    ASSERT_TRUE(start(input).ok());
    // Two hide requests lower the counter only once, so the expectation is shown - 1, not shown -
    // 2.
    input.set_pointer_hidden(true);
    input.set_pointer_hidden(true);
    EXPECT_EQ(cursor_display_count(), shown - 1);

    // Stopping the lock shows the cursor again and brings the counter back to shown.
    input.stop_cursor_lock();
    EXPECT_EQ(cursor_display_count(), shown);
    expect_fully_undone(input);
    input.stop_cursor_lock(); // harmless without a lock
    EXPECT_EQ(cursor_display_count(), shown);
}

TEST_F(CursorLockTest, EachEndingMessageEndsTheLockExactlyOnce) {
    struct Case {
        const char* what;
        UINT message;
        bool capture_to_other_window;
    };
    // WM_CAPTURECHANGED's lParam names the window taking capture. Only that case passes another
    // window there; the other cases send 0.
    const Case cases[] = {
        {"left button released", WM_LBUTTONUP, false},
        {"focus lost", WM_KILLFOCUS, false},
        {"drag cancelled", WM_CANCELMODE, false},
        {"capture taken by another window", WM_CAPTURECHANGED, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Win32Input input;
        // Reset for each case, because the fixture's counter and the shared received log outlive
        // each Win32Input.
        callbacks = 0;
        TestWindows::received().clear();
        ASSERT_TRUE(start(input).ok());
        const LPARAM lparam =
            c.capture_to_other_window ? reinterpret_cast<LPARAM>(windows.other) : 0;
        // The ending message is sent twice, then a left button release. A lock that ended more
        // than once, or went on reacting after its end, would show more than one event or
        // callback.
        SendMessageW(windows.editor, c.message, 0, lparam);
        SendMessageW(windows.editor, c.message, 0, lparam);
        SendMessageW(windows.editor, WM_LBUTTONUP, 0, 0);

        const auto events = input.take_cursor_lock_events();
        EXPECT_EQ(events.size(), 1u);
        EXPECT_EQ(ends(events), 1);
        EXPECT_EQ(callbacks, 1);
        // The window's own procedure still sees every message.
        EXPECT_EQ(TestWindows::count(windows.editor, c.message), c.message == WM_LBUTTONUP ? 3 : 2);
        input.stop_cursor_lock();
        expect_fully_undone(input);
    }
}

TEST_F(CursorLockTest, CaptureMovingToTheLockedWindowItselfIsNoEnd) {
    Win32Input input;
    ASSERT_TRUE(start(input).ok());
    // Capture moving to the locked window itself makes no event and no callback. Only the later
    // release to nobody ends the lock.
    SendMessageW(windows.editor, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(windows.editor));
    EXPECT_TRUE(input.take_cursor_lock_events().empty());
    EXPECT_EQ(callbacks, 0);
    SendMessageW(windows.editor, WM_CAPTURECHANGED, 0, 0); // capture released to nobody
    EXPECT_EQ(ends(input.take_cursor_lock_events()), 1);
    input.stop_cursor_lock();
}

TEST_F(CursorLockTest, TheCursorGoesBackWhereTheDragBegan) {
    Win32Input input;
    ASSERT_TRUE(start(input).ok());
    EXPECT_EQ(cursor().x, 120);
    // Something moves the cursor meanwhile (the test plays the system here).
    ClipCursor(nullptr);
    SetCursorPos(300, 250);
    ASSERT_EQ(cursor().x, 300);
    // Stopping puts the cursor back where start found it, (120, 110), not where it is now.
    input.stop_cursor_lock();
    EXPECT_EQ(cursor().x, 120);
    EXPECT_EQ(cursor().y, 110);
}

TEST_F(CursorLockTest, TheHostsOwnMouseRegistrationIsGivenBack) {
    // Without one, ours is removed at the end.
    {
        Win32Input input;
        ASSERT_TRUE(start(input).ok());
        ASSERT_TRUE(mouse_registration().has_value());
        // While the lock runs, the mouse is registered for the editor.
        EXPECT_EQ(mouse_registration()->hwndTarget, windows.editor);
        input.stop_cursor_lock();
        // No registration existed before, so none is left.
        EXPECT_FALSE(mouse_registration().has_value());
    }
    // The host registers its own mouse device, with RIDEV_INPUTSINK, before the second lock.
    register_mouse(windows.host, RIDEV_INPUTSINK);
    {
        Win32Input input;
        ASSERT_TRUE(start(input).ok());
        EXPECT_EQ(mouse_registration()->hwndTarget, windows.editor);
        input.stop_cursor_lock();
        ASSERT_TRUE(mouse_registration().has_value());
        EXPECT_EQ(mouse_registration()->hwndTarget, windows.host);
        // Both the host's target and its flags come back.
        EXPECT_EQ(mouse_registration()->dwFlags, static_cast<DWORD>(RIDEV_INPUTSINK));
    }
}

TEST_F(CursorLockTest, ALockThatCannotBeSetUpIsFullyUndone) {
    struct Case {
        const char* what;
        CursorLockCalls calls;
        const char* error;
    };
    // Each case replaces one call of a default-constructed CursorLockCalls and leaves the others
    // as they are.
    CursorLockCalls no_clip;
    no_clip.clip_cursor = &failing_clip;
    CursorLockCalls no_raw_input;
    no_raw_input.register_raw_input = &failing_registration;
    const Case cases[] = {
        {"clip refused", no_clip, "failed to clip cursor: "},
        {"raw input refused", no_raw_input, "failed to register raw input: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The host registers first, so each case also checks that the host's registration is the
        // one left after the failure.
        register_mouse(windows.host);
        Win32Input input(c.calls);
        const auto started = start(input);
        ASSERT_FALSE(started.ok());
        // rfind(prefix, 0) is 0 only when the error starts with the prefix; the system's reason
        // may follow it.
        EXPECT_EQ(started.error().rfind(c.error, 0), 0u) << started.error();
        expect_fully_undone(input);
        ASSERT_TRUE(mouse_registration().has_value());
        EXPECT_EQ(mouse_registration()->hwndTarget, windows.host);
        // The window's procedure is its own again: messages no longer reach any lock.
        SendMessageW(windows.editor, WM_LBUTTONUP, 0, 0);
        EXPECT_TRUE(input.take_cursor_lock_events().empty());
        EXPECT_EQ(callbacks, 0);
    }
}

TEST_F(CursorLockTest, ALockOnAWindowThatIsGoneFails) {
    Win32Input input;
    // A window created and destroyed at once leaves a handle that names no window. The lock must
    // fail and stay inactive.
    const HWND gone =
        CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    DestroyWindow(gone);
    const auto started = input.start_cursor_lock(reinterpret_cast<std::uintptr_t>(gone), [] {});
    ASSERT_FALSE(started.ok());
    EXPECT_FALSE(input.cursor_lock_active());
}
