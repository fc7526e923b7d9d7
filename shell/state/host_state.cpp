#include "shell/state/host_state.h"

#include "framework/log/logger.h"
#include "framework/state/clap_stream.h"
#include "shell/main_thread/main_thread.h"
#include "shell/main_thread/tick.h"

#include <array>

namespace nivora::shell {
namespace {

constexpr std::string_view log_target = "vesk_plugin::shell::state";

// An open editor would keep showing the old values until its next full state request, and the
// next drag would jump from them; the host's cached values would no longer match get_value.
void announce_loaded_values(MainThread& main) {
    EditorHostHooks& editor = main.tick_state.editor();
    if (editor.web_view_exists()) {
        for (const FieldEnd& end : main.fields.ends()) {
            editor.dispatch_event(
                editor_events::parameter_value(end.id(), end.base(), end.modulation()));
        }
    }
    if (main.host_extensions.can_rescan_params()) {
        main.host_extensions.params->rescan(main.host, CLAP_PARAM_RESCAN_VALUES);
    }
}

bool same_values(const std::array<ParamValue, product::param_count>& a,
                 const std::array<ParamValue, product::param_count>& b) {
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].value != b[i].value) return false;
    }
    return true;
}

} // namespace

Result<Unit> save_host_state(MainThread& main, const clap_ostream_t& stream, StateScope scope) {
    take_over_audio_values(main);
    state::ClapStreamWriter writer(stream);
    return state::save_state(main.tick_state.domains, writer, scope == StateScope::Preset);
}

Result<Unit> load_host_state(MainThread& main, const clap_istream_t& stream, StateScope scope) {
    TickState& state = main.tick_state;
    const bool editor_open = state.editor().web_view_exists();
    log::write(log::Level::Debug, log_target,
               editor_open ? "host state load (editor_open=true)"
                           : "host state load (editor_open=false)");

    // Values the audio thread handed back before the load would otherwise replace the loaded
    // ones at the next tick.
    take_over_audio_values(main);
    const auto before = main.fields.base_values();
    state::ClapStreamReader reader(stream);
    auto loaded = state::load_state(state.domains, reader, scope == StateScope::Preset);
    if (!loaded) {
        // Domains read before the failure stay applied: whoever shows values must see them.
        if (!same_values(before, main.fields.base_values())) announce_loaded_values(main);
        return loaded;
    }

    state.state_just_loaded_by_host = true;
    announce_loaded_values(main);
    if (main.host != nullptr && main.host->request_callback != nullptr)
        main.host->request_callback(main.host);
    return Unit{};
}

} // namespace nivora::shell
