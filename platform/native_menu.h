// Native popup menus and the process-wide channel that carries the chosen item back to the
// instance that showed the menu. Menus and the channel's users run on the main thread; the
// channel takes a lock only so that instances of hosts with several main threads stay apart.
//
// A backend may show the menu modally (Win32: the choice is in the channel when `show`
// returns) or not (GTK: the choice arrives later, from the toolkit's callback). Either way the
// chosen id is posted under the owner that showed the menu, and `on_chosen` runs after the post
// so that the owner's next main-thread tick picks it up.
#pragma once

#include "framework/result.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace nivora::platform {

struct MenuItem {
    std::string text;
    std::string id; // reported when chosen; unused for a submenu
    bool enabled = true;
    std::vector<MenuItem> children; // not empty: a submenu titled `text`
};

struct MenuPopup {
    std::uintptr_t parent_window = 0; // the editor's window: an X11 window id or an HWND
    double x = 0.0;                   // logical pixels from the window's top-left corner
    double y = 0.0;
    std::vector<MenuItem> items;
    std::uint64_t owner = 0; // marks the chosen item as this owner's
    std::function<void()> on_chosen;
};

class NativeMenu {
  public:
    virtual ~NativeMenu() = default;
    // [main thread] Builds and shows the menu; fails when it cannot be built or shown.
    virtual Result<Unit> show(const MenuPopup& popup) = 0;
};

// The chosen items of every menu of the process, each marked with its owner. [any thread]
class MenuEventChannel {
  public:
    static MenuEventChannel& global();

    // A mark no other owner has.
    static std::uint64_t new_owner();

    void post(std::uint64_t owner, std::string id);
    // The ids chosen for `owner`, oldest first; other owners' choices stay.
    std::vector<std::string> take(std::uint64_t owner);
    // Forgets `owner`'s choices (its instance is gone).
    void discard(std::uint64_t owner);

  private:
    struct Event {
        std::uint64_t owner;
        std::string id;
    };
    std::mutex mutex_;
    std::vector<Event> events_;
};

} // namespace nivora::platform
