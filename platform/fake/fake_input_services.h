// Input services for unit tests: a pointer that is wherever the test puts it, windows with
// origins the test sets, and every key, move and lock recorded. Tests raise lock events with
// `raise`. Main thread only.
#pragma once

#include "platform/input/input_services.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace nivora::platform {

class FakeInputServices final : public InputServices {
  public:
    ScreenPoint pointer;
    bool pointer_hidden = false;
    std::map<std::uintptr_t, ScreenPoint> origins; // windows without an entry have no origin
    std::uintptr_t target = 0;                     // what key_target answers
    std::optional<std::string> fail_moves;         // set: move_pointer fails with this text
    std::optional<std::string> fail_lock;          // set: start_cursor_lock fails
    std::optional<std::string> fail_keys;          // set: post_key fails

    std::vector<ScreenPoint> moves;
    struct PostedKey {
        std::uintptr_t target = 0;
        ForwardedKey key;
    };
    std::vector<PostedKey> posted_keys;
    std::uintptr_t locked_window = 0;
    std::size_t lock_starts = 0;
    std::size_t lock_stops = 0;

    // Queues an event as the window system would during a lock, and calls its on_event.
    void raise(const CursorLockEvent& event);

    Result<ScreenPoint> pointer_position() override;
    Result<Unit> move_pointer(ScreenPoint position) override;
    Result<ScreenPoint> window_origin(std::uintptr_t window) override;
    Result<Unit> start_cursor_lock(std::uintptr_t editor_window,
                                   std::function<void()> on_event) override;
    void set_pointer_hidden(bool hidden) override;
    void stop_cursor_lock() override;
    bool cursor_lock_active() const override;
    std::vector<CursorLockEvent> take_cursor_lock_events() override;
    std::uintptr_t key_target(std::uintptr_t parent_window, std::uintptr_t editor_window) override;
    Result<Unit> post_key(std::uintptr_t target_window, const ForwardedKey& key) override;

  private:
    bool locked_ = false;
    std::function<void()> on_event_;
    std::vector<CursorLockEvent> events_;
};

} // namespace nivora::platform
