// The editor host's operations on an instance: the host's clap.gui calls, the display scale,
// resize requests and the per-tick GUI work. Every function runs on the main thread; each one
// taking a MainThread requires its editor state (set up at init).
#pragma once

#include "framework/result.h"
#include "shell/gui/gui_state.h"
#include "shell/main_thread/editor_message.h"

#include <clap/all.h>
#include <cstdint>
#include <string>

namespace nivora::shell {
class MainThread;
}

namespace nivora::shell::gui {

// Who is to blame for a refused call: it decides the host-log severity.
struct GuiError {
    enum class Fault { Host, Plugin };
    std::string text;
    Fault fault = Fault::Plugin;
};
template <class T>
using GuiResult = Result<T, GuiError>;

// The host's clap.gui calls.
// This platform's window api, embedded (not floating).
bool is_api_supported(const char* api, bool is_floating);
// The host's own question: that, and a web view engine on this machine to show the editor with,
// asked without starting anything (hosts ask before they open a window).
bool is_api_supported(MainThread& main, const char* api, bool is_floating);
void preferred_api(const char** api, bool* is_floating);
GuiResult<bool> create(MainThread& main, const char* api, bool is_floating);
void destroy(MainThread& main);
GuiResult<Unit> set_scale(MainThread& main, double scale);
PhysicalSize get_size(MainThread& main);
clap_gui_resize_hints_t resize_hints();
PhysicalSize adjust_size(MainThread& main, std::uint32_t proposed_width,
                         std::uint32_t proposed_height);
void set_size(MainThread& main, std::uint32_t width, std::uint32_t height);
GuiResult<Unit> set_parent(MainThread& main, const clap_window_t* window);
// A hidden editor costs nothing: the audio thread prepares no spectra, waiting frames are
// dropped and the document stops its picture ("VeskPlugin__Visibility"); show resumes it all.
// An editor is shown from create on, so a host that never calls show still sees it.
void show(MainThread& main);
void hide(MainThread& main);
// The host's clap.timer-support call.
bool on_timer(MainThread& main, clap_id timer_id);

// "SetDisplayScale" from the editor: applied here, written to the shared record for the other
// instances, the pointer moved with the zoom.
void set_display_scale(MainThread& main, double value);
// Asks the host to resize its window to the physical size; failures are logged.
void request_resize(MainThread& main);
// Step 1 of every tick: input events, parent scale, display scale from other instances, view
// bounds, rasterization scale, scaling report; and the toolkit's turn without a host timer.
void gui_tick(MainThread& main);
// One builtin editor message (display scale, cursor lock, keys, error acknowledgement).
void handle_builtin(MainThread& main, const BuiltinMessage& message);

} // namespace nivora::shell::gui
