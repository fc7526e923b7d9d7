// Input services on Win32: the cursor and window positions, the cursor lock (see
// win32_cursor_lock.h), and keys posted to the host's window as the messages a keyboard would
// have produced there.
#pragma once

#include "platform/input/input_services.h"
#include "platform/windows/win32_cursor_lock.h"

namespace nivora::platform {

class Win32Input final : public InputServices {
  public:
    explicit Win32Input(CursorLockCalls calls = {}) : lock_(calls) {}

    // [main thread] All of these.
    Result<ScreenPoint> pointer_position() override;
    Result<Unit> move_pointer(ScreenPoint position) override;
    Result<ScreenPoint> window_origin(std::uintptr_t window) override;
    Result<Unit> start_cursor_lock(std::uintptr_t editor_window,
                                   std::function<void()> on_event) override;
    void set_pointer_hidden(bool hidden) override { lock_.set_hidden(hidden); }
    void stop_cursor_lock() override { lock_.stop(); }
    bool cursor_lock_active() const override { return lock_.active(); }
    std::vector<CursorLockEvent> take_cursor_lock_events() override { return lock_.take_events(); }
    std::uintptr_t key_target(std::uintptr_t parent_window, std::uintptr_t editor_window) override;
    Result<Unit> post_key(std::uintptr_t target, const ForwardedKey& key) override;
    Result<Unit> post_key_message(std::uintptr_t target, std::uint32_t message,
                                  std::uint32_t virtual_key, std::int32_t lparam) override;

  private:
    Win32CursorLock lock_;
};

} // namespace nivora::platform
