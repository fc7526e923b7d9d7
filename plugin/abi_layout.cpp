// Compile-time proof that the CLAP declarations we build against have the public ABI's layout
// (x86-64: 8-byte pointers). Holds for our own headers and for the official ones.
#include <clap/all.h>

#include <cstddef>

// Fails the build when a field sits at a byte offset other than the expected one, naming it as
// "type.field" in the message.
#define NIVORA_OFFSET(type, field, value) static_assert(offsetof(type, field) == (value), #type "." #field)

// Every size and offset below assumes 8-byte pointers, so a 32-bit build stops here first with the
// reason stated.
static_assert(sizeof(void*) == 8, "x86-64 only");
// Three 32-bit numbers: 3 × 4 = 12.
static_assert(sizeof(clap_version_t) == 12);
// The 12-byte version pads to 16 for pointer alignment. Then init, deinit and get_factory sit at
// 16, 24 and 32, ending at 40.
static_assert(sizeof(clap_plugin_entry_t) == 40);
NIVORA_OFFSET(clap_plugin_entry_t, init, 16);
NIVORA_OFFSET(clap_plugin_entry_t, get_factory, 32);
// The version padded to 16, then nine pointers (id through features): 16 + 9 × 8 = 88, with
// features at 80.
static_assert(sizeof(clap_plugin_descriptor_t) == 88);
NIVORA_OFFSET(clap_plugin_descriptor_t, id, 16);
NIVORA_OFFSET(clap_plugin_descriptor_t, features, 80);
static_assert(sizeof(clap_plugin_factory_t) == 24);
// Twelve pointers: 12 × 8 = 96. process is the tenth (offset 72) and on_main_thread the last
// (offset 88).
static_assert(sizeof(clap_plugin_t) == 96);
NIVORA_OFFSET(clap_plugin_t, plugin_data, 8);
NIVORA_OFFSET(clap_plugin_t, process, 72);
NIVORA_OFFSET(clap_plugin_t, on_main_thread, 88);
// The version padded to 16, then host_data, four strings and four functions: 16 + 9 × 8 = 88.
static_assert(sizeof(clap_host_t) == 88);
NIVORA_OFFSET(clap_host_t, host_data, 16);
NIVORA_OFFSET(clap_host_t, name, 24);
NIVORA_OFFSET(clap_host_t, get_extension, 56);
NIVORA_OFFSET(clap_host_t, request_callback, 80);
// size and time take 4 bytes each, then two 16-bit fields at 8 and 10, then 4-byte flags: 16 in
// all.
static_assert(sizeof(clap_event_header_t) == 16);
NIVORA_OFFSET(clap_event_header_t, space_id, 8);
NIVORA_OFFSET(clap_event_header_t, type, 10);
// A 16-byte header, a 4-byte param_id padded to 24 for the cookie pointer, note_id at 32, three
// 16-bit fields up to 42, padding to 48, then the double value: 56.
static_assert(sizeof(clap_event_param_value_t) == 56);
NIVORA_OFFSET(clap_event_param_value_t, param_id, 16);
NIVORA_OFFSET(clap_event_param_value_t, cookie, 24);
NIVORA_OFFSET(clap_event_param_value_t, note_id, 32);
NIVORA_OFFSET(clap_event_param_value_t, key, 40);
NIVORA_OFFSET(clap_event_param_value_t, value, 48);
static_assert(sizeof(clap_event_param_mod_t) == 56);
NIVORA_OFFSET(clap_event_param_mod_t, amount, 48);
static_assert(sizeof(clap_event_param_gesture_t) == 20);
// A 16-byte header, flags at 16 padded to 24, then eight 8-byte values from 24 to 88, bar_start at
// 88, bar_number at 96, and the two 16-bit signature fields at 100 and 102: 104.
static_assert(sizeof(clap_event_transport_t) == 104);
NIVORA_OFFSET(clap_event_transport_t, flags, 16);
NIVORA_OFFSET(clap_event_transport_t, song_pos_beats, 24);
NIVORA_OFFSET(clap_event_transport_t, tempo, 40);
NIVORA_OFFSET(clap_event_transport_t, bar_start, 88);
NIVORA_OFFSET(clap_event_transport_t, bar_number, 96);
NIVORA_OFFSET(clap_event_transport_t, tsig_denom, 102);
static_assert(sizeof(clap_audio_buffer_t) == 32);
NIVORA_OFFSET(clap_audio_buffer_t, channel_count, 16);
NIVORA_OFFSET(clap_audio_buffer_t, constant_mask, 24);
// An 8-byte steady time, frames_count padded to 16, two buffer pointers, two 32-bit counts at 40
// and 44, then the two event pointers: 64.
static_assert(sizeof(clap_process_t) == 64);
NIVORA_OFFSET(clap_process_t, frames_count, 8);
NIVORA_OFFSET(clap_process_t, transport, 16);
NIVORA_OFFSET(clap_process_t, audio_inputs_count, 40);
NIVORA_OFFSET(clap_process_t, in_events, 48);
NIVORA_OFFSET(clap_process_t, out_events, 56);
static_assert(sizeof(clap_input_events_t) == 24);
static_assert(sizeof(clap_output_events_t) == 16);
static_assert(sizeof(clap_istream_t) == 16);
static_assert(sizeof(clap_ostream_t) == 16);
// id and flags, cookie at 8, a 256-byte name from 16 to 272, a 1024-byte module to 1296, then
// three doubles: 1320.
static_assert(sizeof(clap_param_info_t) == 1320);
NIVORA_OFFSET(clap_param_info_t, cookie, 8);
NIVORA_OFFSET(clap_param_info_t, name, 16);
NIVORA_OFFSET(clap_param_info_t, module, 272);
NIVORA_OFFSET(clap_param_info_t, min_value, 1296);
NIVORA_OFFSET(clap_param_info_t, default_value, 1312);
static_assert(sizeof(clap_plugin_params_t) == 48);
static_assert(sizeof(clap_host_params_t) == 24);
// A 4-byte id, a 256-byte name to 260, flags and channel_count, padding to 272, then two pointers:
// 288.
static_assert(sizeof(clap_audio_port_info_t) == 288);
NIVORA_OFFSET(clap_audio_port_info_t, name, 4);
NIVORA_OFFSET(clap_audio_port_info_t, flags, 260);
NIVORA_OFFSET(clap_audio_port_info_t, port_type, 272);
NIVORA_OFFSET(clap_audio_port_info_t, in_place_pair, 280);
// No pointers, so 4-byte alignment: three 32-bit fields plus a 256-byte name = 268.
static_assert(sizeof(clap_note_port_info_t) == 268);
// Fifteen function pointers, matching the fifteen entries of gui_table.
static_assert(sizeof(clap_plugin_gui_t) == 15 * 8);
static_assert(sizeof(clap_host_gui_t) == 40);
static_assert(sizeof(clap_window_t) == 16);
static_assert(sizeof(clap_gui_resize_hints_t) == 12);
static_assert(sizeof(clap_plugin_state_t) == 16);
static_assert(sizeof(clap_host_log_t) == 8);
static_assert(sizeof(clap_plugin_latency_t) == 8);
static_assert(sizeof(clap_host_timer_support_t) == 16);
static_assert(sizeof(clap_host_undo_t) == 48);
static_assert(sizeof(clap_plugin_undo_delta_t) == 32);
static_assert(sizeof(clap_undo_delta_properties_t) == 8);
NIVORA_OFFSET(clap_undo_delta_properties_t, format_version, 4);
