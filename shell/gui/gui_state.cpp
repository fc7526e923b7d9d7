/*
 * Creates an instance's editor state from the host's gui and timer extensions and the platform
 * pieces. It tears that state down in a fixed order and turns display scale and visibility into
 * named events with JSON details, which are run in the web view as scripts.
 */
#include "shell/gui/gui_state.h"

#include "framework/json/json_writer.h"
#include "shell/gui/web_view_scripts.h"
#include "shell/host/host_extensions.h"

namespace nivora::shell::gui {

GuiState::GuiState(const clap_host_t* clap_host, EditorPlatform editor_platform,
                   std::shared_ptr<EditorOpenFlag> open_flag,
                   std::unique_ptr<ipc::GlobalData> shared, double initial_display_scale)
    : host(clap_host), platform(std::move(editor_platform)), display_scale(initial_display_scale),
      logical_size(layout_size(initial_display_scale)), shared_display_scale(std::move(shared)),
      editor_open(std::move(open_flag)) {
    host_gui = static_cast<const clap_host_gui_t*>(query_host_extension(host, CLAP_EXT_GUI));
    const auto* timers = static_cast<const clap_host_timer_support_t*>(
        query_host_extension(host, CLAP_EXT_TIMER_SUPPORT));
    input = platform.make_input ? platform.make_input(host) : nullptr;
    // A platform without make_input, or one returning null, gets the base EditorInput whose calls
    // do nothing, so `input` is never null afterwards.
    if (!input) input = std::make_unique<EditorInput>();
    pump = std::make_unique<EditorPump>(host, timers, platform.backend);
}

GuiState::~GuiState() {
    // detach runs while the web view still exists, so the cursor lock and capture are released
    // before the view goes. The open flag is cleared next, then the pump stops its timer or
    // thread.
    if (web_view) input->detach();
    web_view.reset();
    if (editor_open) editor_open->set(false);
    pump.reset();
    shared_display_scale.reset();
}

void GuiState::dispatch_event(const EditorEvent& event) {
    // Events are dropped, not queued, while no web view exists.
    if (!web_view) return;
    web_view->evaluate_script(dispatch_event_script(event));
}

EditorEvent GuiState::display_scale_event() const {
    return gui::display_scale_event(display_scale);
}

EditorEvent display_scale_event(double display_scale) {
    json::JsonWriter detail;
    detail.begin_object().key("value").number(display_scale).end_object();
    return {"VeskPlugin__DisplayScale", detail.take()};
}

EditorEvent visibility_event(bool visible) {
    json::JsonWriter detail;
    detail.begin_object().key("visible").boolean(visible).end_object();
    return {"VeskPlugin__Visibility", detail.take()};
}

} // namespace nivora::shell::gui
