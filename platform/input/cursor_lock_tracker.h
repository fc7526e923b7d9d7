// What ends a cursor lock and what counts as movement, apart from any window system: the window
// backend (raw input on Windows, XInput2 on X11) reports what its window saw, and the tracker
// answers with the event to queue for the editor, if any. Shared by the platform backends so the
// observable behaviour is the same everywhere.
#pragma once

#include <cstdint>
#include <optional>
#include <variant>

namespace nivora::platform {

struct ScreenPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(const ScreenPoint&, const ScreenPoint&) = default;
};

// The modifier keys held when the window saw the event.
struct LockModifiers {
    bool shift = false;
    bool alt = false;
};

struct CursorLockMove {
    std::int32_t dx = 0;
    std::int32_t dy = 0;
    LockModifiers modifiers;
};

struct CursorLockEnd {
    LockModifiers modifiers;
};

using CursorLockEvent = std::variant<CursorLockMove, CursorLockEnd>;

// The virtual desktop and the primary screen, in pixels, for devices that report absolute
// positions (pen tablets, remote desktops) in 0..65535.
struct ScreenMetrics {
    std::int32_t virtual_x = 0;
    std::int32_t virtual_y = 0;
    std::int32_t virtual_width = 0;
    std::int32_t virtual_height = 0;
    std::int32_t screen_width = 0;
    std::int32_t screen_height = 0;
};

// An absolute device position (0..65535 per axis) as a screen point, in integer arithmetic:
// over the virtual desktop when `virtual_desktop`, else over the primary screen.
ScreenPoint absolute_to_screen(std::int32_t x, std::int32_t y, bool virtual_desktop,
                               const ScreenMetrics& metrics);

// One per lock window. All methods: [main thread], from the window's event dispatch.
class CursorLockTracker {
  public:
    // A lock takes effect: nothing ended yet, no absolute position known.
    void start();
    // The lock is over: later reports produce nothing.
    void stop();
    bool active() const { return active_; }
    bool ended() const { return ended_; }

    // Relative motion, as mice report it; no event for a zero move.
    std::optional<CursorLockEvent> relative_motion(std::int32_t dx, std::int32_t dy,
                                                   LockModifiers modifiers);
    // An absolute position: movement from the second report on.
    std::optional<CursorLockEvent> absolute_motion(ScreenPoint position, LockModifiers modifiers);
    // The left button came up, the window lost the keyboard focus, or the system cancelled the
    // drag: the lock ends, reported once.
    std::optional<CursorLockEvent> button_released(LockModifiers modifiers);
    std::optional<CursorLockEvent> focus_lost(LockModifiers modifiers);
    std::optional<CursorLockEvent> cancelled(LockModifiers modifiers);
    // The pointer capture (X11: the pointer grab) moved; to the locked window itself it is no
    // loss.
    std::optional<CursorLockEvent> capture_changed(bool to_locked_window, LockModifiers modifiers);

  private:
    std::optional<CursorLockEvent> end(LockModifiers modifiers);

    bool active_ = false;
    bool ended_ = false;
    std::optional<ScreenPoint> last_absolute_;
};

} // namespace nivora::platform
