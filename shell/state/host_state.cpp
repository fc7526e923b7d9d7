#include "shell/state/host_state.h"

#include "framework/log/logger.h"
#include "framework/state/clap_stream.h"
#include "shell/main_thread/main_thread.h"
#include "shell/main_thread/tick.h"

namespace nivora::shell {
namespace {
constexpr std::string_view log_target = "vesk_plugin::shell::state";
}

Result<Unit> save_host_state(MainThread& main, const clap_ostream_t& stream) {
    take_over_audio_values(main);
    state::ClapStreamWriter writer(stream);
    return state::save_state(main.tick_state.domains, writer, false);
}

Result<Unit> load_host_state(MainThread& main, const clap_istream_t& stream) {
    TickState& state = main.tick_state;
    EditorHostHooks& editor = state.editor();
    const bool editor_open = editor.web_view_exists();
    log::write(log::Level::Debug, log_target,
               editor_open ? "host state load (editor_open=true)"
                           : "host state load (editor_open=false)");

    // Values the audio thread handed back before the load would otherwise replace the loaded
    // ones at the next tick.
    take_over_audio_values(main);
    state::ClapStreamReader reader(stream);
    auto loaded = state::load_state(state.domains, reader);
    if (!loaded) return loaded;

    state.state_just_loaded_by_host = true;
    // An open editor would keep showing the old values until its next full state request, and
    // the next drag would jump from them.
    if (editor_open) {
        for (const FieldEnd& end : main.fields.ends()) {
            editor.dispatch_event(
                editor_events::parameter_value(end.id(), end.base(), end.modulation()));
        }
    }
    // The host's cached values are stale now.
    if (main.host_extensions.can_rescan_params()) {
        main.host_extensions.params->rescan(main.host, CLAP_PARAM_RESCAN_VALUES);
    }
    if (main.host != nullptr && main.host->request_callback != nullptr)
        main.host->request_callback(main.host);
    return Unit{};
}

} // namespace nivora::shell
