/*
 * Forwards each tick hook to the instance's GuiState; while `gui` is null the calls do nothing,
 * web_view_exists reports false and no display scale event is produced.
 */
#include "shell/gui/editor_hooks.h"

#include "shell/gui/clap_gui.h"
#include "shell/main_thread/main_thread.h"

namespace nivora::shell::gui {

void EditorHooks::gui_tick(MainThread& main) {
    if (main.gui) gui::gui_tick(main);
}

bool EditorHooks::web_view_exists() const {
    return main_.gui && main_.gui->web_view_exists();
}

void EditorHooks::handle_builtin(MainThread& main, const BuiltinMessage& message) {
    if (main.gui) gui::handle_builtin(main, message);
}

void EditorHooks::dispatch_event(const EditorEvent& event) {
    if (main_.gui) main_.gui->dispatch_event(event);
}

std::optional<EditorEvent> EditorHooks::display_scale_event() const {
    if (!main_.gui) return std::nullopt;
    return main_.gui->display_scale_event();
}

} // namespace nivora::shell::gui
