// Setting up an instance's editor host at init: the display scale shared with the other
// instances, the GuiState, and the hooks through which the tick reaches it.
#pragma once

#include <chrono>
#include <filesystem>

namespace nivora::shell {
class MainThread;
}

namespace nivora::shell::gui {

// How long init waits for the display scale's first value before it takes the default.
inline constexpr std::chrono::milliseconds first_display_scale_wait{1000};

// [main thread, init] A storage file that cannot be used does not fail init: the display scale
// then lives in this instance only, and the reason is logged.
void set_up_editor_host(MainThread& main);

} // namespace nivora::shell::gui
