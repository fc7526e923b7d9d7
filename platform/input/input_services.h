// The window system's pointer and keyboard as the editor host needs them: a cursor lock for knob
// drags, moving the pointer with a zoom, and handing keys to the host's window. The decisions
// (what ends a lock, the remainder arithmetic, key rules, the target window) are portable and
// live beside this; a backend only does what the window system must do.
// Every call runs on the main thread.
#pragma once

#include "framework/result.h"
#include "platform/input/cursor_lock_tracker.h"
#include "platform/input/key_forwarding.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace nivora::platform {

class InputServices {
  public:
    virtual ~InputServices() = default;

    // The pointer's position on the screen.
    virtual Result<ScreenPoint> pointer_position() = 0;
    virtual Result<Unit> move_pointer(ScreenPoint position) = 0;
    // Where `window`'s top-left corner is on the screen.
    virtual Result<ScreenPoint> window_origin(std::uintptr_t window) = 0;

    // Starts a lock over `editor_window`: the pointer stays where it is, movement is read from
    // the device, and button release or focus loss ends the lock. Each event queued for
    // `take_cursor_lock_events` is followed by `on_event` (the host's request for a tick).
    // A lock that cannot be set up is fully undone and fails.
    virtual Result<Unit> start_cursor_lock(std::uintptr_t editor_window,
                                           std::function<void()> on_event) = 0;
    virtual void set_pointer_hidden(bool hidden) = 0;
    // Ends the lock: the pointer shows again where the lock began. Harmless without a lock.
    virtual void stop_cursor_lock() = 0;
    virtual bool cursor_lock_active() const = 0;
    // The events since the last call, in order.
    virtual std::vector<CursorLockEvent> take_cursor_lock_events() = 0;

    // The window a forwarded key goes to (see key_target_window), for an editor whose host
    // window is `parent_window`.
    virtual std::uintptr_t key_target(std::uintptr_t parent_window,
                                      std::uintptr_t editor_window) = 0;
    // Fails with a text that begins with the window system's name and a colon, e.g.
    // "win32: PostMessageW failed ...": the editor logs it after "keyboard forwarding ".
    virtual Result<Unit> post_key(std::uintptr_t target, const ForwardedKey& key) = 0;
    // A key message exactly as the web engine reported it (its accelerator keys), posted to
    // `target`; fails as post_key does. Only Win32 has such keys.
    virtual Result<Unit> post_key_message(std::uintptr_t /*target*/, std::uint32_t /*message*/,
                                          std::uint32_t /*virtual_key*/, std::int32_t /*lparam*/) {
        return Result<Unit>::failure("no key messages on this platform");
    }
};

// The services of the platform this library was built for (X11 on Linux: usable once an editor
// has started the toolkit; until then every call fails with a text).
std::unique_ptr<InputServices> make_platform_input_services();

} // namespace nivora::platform
