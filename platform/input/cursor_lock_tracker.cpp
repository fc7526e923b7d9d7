/*
 * Turns raw pointer input during a cursor lock into move and end events. Relative motion passes
 * straight through, and absolute positions become differences between samples. The first end cause
 * ends the lock, and only once. Nothing counts before start.
 */
#include "platform/input/cursor_lock_tracker.h"

namespace nivora::platform {

ScreenPoint absolute_to_screen(std::int32_t x, std::int32_t y, bool virtual_desktop,
                               const ScreenMetrics& metrics) {
    // 64-bit products: a wide desktop times 65535 overflows 32 bits; the quotient fits again.
    const auto scale = [](std::int32_t extent, std::int32_t value) {
        // Absolute coordinates run from 0 to 65535 across the extent. For a 1920-pixel screen, x =
        // 32768 gives 1920 × 32768 / 65535 = 960.
        return static_cast<std::int32_t>(static_cast<std::int64_t>(extent) * value / 65535);
    };
    if (virtual_desktop) {
        return {metrics.virtual_x + scale(metrics.virtual_width, x),
                metrics.virtual_y + scale(metrics.virtual_height, y)};
    }
    return {scale(metrics.screen_width, x), scale(metrics.screen_height, y)};
}

void CursorLockTracker::start() {
    active_ = true;
    ended_ = false;
    // Forgetting the last position makes a new lock's first absolute sample a baseline, not a jump
    // from the previous lock.
    last_absolute_.reset();
}

void CursorLockTracker::stop() {
    active_ = false;
}

std::optional<CursorLockEvent> CursorLockTracker::relative_motion(std::int32_t dx, std::int32_t dy,
                                                                  LockModifiers modifiers) {
    if (!active_) return std::nullopt;
    // A later absolute sample must not be differenced against a position from before this relative
    // stretch.
    last_absolute_.reset();
    if (dx == 0 && dy == 0) return std::nullopt;
    return CursorLockMove{dx, dy, modifiers};
}

std::optional<CursorLockEvent> CursorLockTracker::absolute_motion(ScreenPoint position,
                                                                  LockModifiers modifiers) {
    if (!active_) return std::nullopt;
    const std::optional<ScreenPoint> last = last_absolute_;
    last_absolute_ = position;
    if (!last || *last == position) return std::nullopt;
    // From (100, 50) to (103, 48), this gives a move of (3, -2).
    return CursorLockMove{position.x - last->x, position.y - last->y, modifiers};
}

std::optional<CursorLockEvent> CursorLockTracker::button_released(LockModifiers modifiers) {
    return end(modifiers);
}

std::optional<CursorLockEvent> CursorLockTracker::focus_lost(LockModifiers modifiers) {
    return end(modifiers);
}

std::optional<CursorLockEvent> CursorLockTracker::cancelled(LockModifiers modifiers) {
    return end(modifiers);
}

std::optional<CursorLockEvent> CursorLockTracker::capture_changed(bool to_locked_window,
                                                                  LockModifiers modifiers) {
    if (to_locked_window) return std::nullopt;
    return end(modifiers);
}

std::optional<CursorLockEvent> CursorLockTracker::end(LockModifiers modifiers) {
    if (!active_ || ended_) return std::nullopt;
    // ended_ stays set until the next start, so several end causes in one lock produce only one
    // CursorLockEnd.
    ended_ = true;
    return CursorLockEnd{modifiers};
}

} // namespace nivora::platform
