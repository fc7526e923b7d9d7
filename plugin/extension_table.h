// The extensions the plug-in offers, looked up by whole id. Later modules add rows.
#pragma once

#include <clap/all.h>

namespace nivora::plugin {

// [main thread] The extension's table, or null for an unknown id.
const void* find_extension(const char* id);

// Each extension's table lives next to its functions.
const clap_plugin_audio_ports_t& audio_ports_extension();
const clap_plugin_note_ports_t& note_ports_extension();
const clap_plugin_latency_t& latency_extension();
const clap_plugin_params_t& params_extension();
const clap_plugin_state_t& state_extension();
const clap_plugin_undo_delta_t& undo_delta_extension();
const clap_plugin_gui_t& gui_extension();
const clap_plugin_timer_support_t& timer_support_extension();
const clap_plugin_preset_load_t& preset_load_extension();
const clap_plugin_remote_controls_t& remote_controls_extension();
const clap_plugin_tail_t& tail_extension();
const clap_plugin_state_context_t& state_context_extension();

} // namespace nivora::plugin
