// The host's window on Linux: its client size read from the X server, so the view follows the
// host's window even when the host resizes it without telling the plug-in. The scale stays the
// host's or the current one: X11 has no per-window DPI.
#pragma once

#include "shell/gui/parent_window.h"

namespace nivora::shell::gui {

class X11ParentWindow final : public ParentWindowServices {
  public:
    // [main thread]
    std::optional<ClientSize> client_size(std::uintptr_t window) override;
};

} // namespace nivora::shell::gui
