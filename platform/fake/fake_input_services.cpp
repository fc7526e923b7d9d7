/*
 * Test double for InputServices. Its public fields are both what the test sets up and what it
 * reads back afterwards, and each failure switch makes its call fail without changing any state.
 */
#include "platform/fake/fake_input_services.h"

#include <utility>

namespace nivora::platform {

void FakeInputServices::raise(const CursorLockEvent& event) {
    events_.push_back(event);
    // on_event_ is set only between a successful start_cursor_lock and stop_cursor_lock, so
    // outside a lock the event is only queued.
    if (on_event_) on_event_();
}

Result<ScreenPoint> FakeInputServices::pointer_position() {
    return pointer;
}

Result<Unit> FakeInputServices::move_pointer(ScreenPoint position) {
    // A failed move neither moves the pointer nor appears in moves.
    if (fail_moves) return Result<Unit>::failure(*fail_moves);
    pointer = position;
    moves.push_back(position);
    return Unit{};
}

Result<ScreenPoint> FakeInputServices::window_origin(std::uintptr_t window) {
    const auto found = origins.find(window);
    if (found == origins.end()) return Result<ScreenPoint>::failure("no such window");
    return found->second;
}

Result<Unit> FakeInputServices::start_cursor_lock(std::uintptr_t editor_window,
                                                  std::function<void()> on_event) {
    if (fail_lock) return Result<Unit>::failure(*fail_lock);
    locked_ = true;
    locked_window = editor_window;
    on_event_ = std::move(on_event);
    ++lock_starts;
    return Unit{};
}

void FakeInputServices::set_pointer_hidden(bool hidden) {
    pointer_hidden = hidden;
}

void FakeInputServices::stop_cursor_lock() {
    // Only a real stop counts, so a second stop leaves lock_stops unchanged. Stopping also shows
    // the pointer again.
    if (!locked_) return;
    locked_ = false;
    pointer_hidden = false;
    on_event_ = nullptr;
    ++lock_stops;
}

bool FakeInputServices::cursor_lock_active() const {
    return locked_;
}

std::vector<CursorLockEvent> FakeInputServices::take_cursor_lock_events() {
    // Hands over the queued events and leaves the queue empty.
    return std::exchange(events_, {});
}

std::uintptr_t FakeInputServices::key_target(std::uintptr_t, std::uintptr_t) {
    return target;
}

Result<Unit> FakeInputServices::post_key(std::uintptr_t target_window, const ForwardedKey& key) {
    if (fail_keys) return Result<Unit>::failure(*fail_keys);
    posted_keys.push_back({target_window, key});
    return Unit{};
}

} // namespace nivora::platform
