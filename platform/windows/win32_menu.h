// The presets' popup menu on Win32: TrackPopupMenu at the editor-relative position. The menu is
// modal, so the chosen item's id is in the menu channel, under the owner that showed the menu,
// when `show` returns.
#pragma once

#include "platform/native_menu.h"
#include "platform/windows/windows_api.h"

#include <string>
#include <vector>

namespace nivora::platform {

class Win32Menu final : public NativeMenu {
  public:
    // [main thread] Blocks until the menu closes; fails without the editor window.
    Result<Unit> show(const MenuPopup& popup) override;
};

// A built popup menu and the item id behind each command number (command n is ids[n - 1]).
// Destroys the menu, with its submenus, when dropped.
class BuiltMenu {
  public:
    BuiltMenu() = default;
    ~BuiltMenu();
    BuiltMenu(BuiltMenu&& other) noexcept;
    BuiltMenu& operator=(BuiltMenu&&) = delete;
    BuiltMenu(const BuiltMenu&) = delete;
    BuiltMenu& operator=(const BuiltMenu&) = delete;

    HMENU menu = nullptr;
    std::vector<std::string> ids;
};

// [main thread] The menu for `items`, or why it could not be made.
Result<BuiltMenu> build_popup_menu(const std::vector<MenuItem>& items);

} // namespace nivora::platform
