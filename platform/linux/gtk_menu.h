// The presets' popup menu with GTK: shown at the editor's coordinates and left to GTK, which
// reports the chosen item later from its "activate" handler; the id then goes into the menu
// channel under the owner that showed the menu.
#pragma once

#include "platform/native_menu.h"

namespace nivora::platform {

class GtkMenu final : public NativeMenu {
  public:
    // [main thread] Returns once the menu is up; fails without GTK or without the editor window.
    Result<Unit> show(const MenuPopup& popup) override;
};

} // namespace nivora::platform
