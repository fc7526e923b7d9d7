/*
 * Maps a CLAP extension id to the table offered for it, by exact string comparison over a fixed
 * list; preset-load and remote-controls each answer under two ids with one shared table.
 */
#include "plugin/extension_table.h"

#include <cstring>

namespace nivora::plugin {

const void* find_extension(const char* id) {
    // A null id is answered as unknown rather than passed to strcmp.
    if (id == nullptr) return nullptr;
    struct Row {
        const char* id;
        const void* table;
    };
    // The accessors return static tables, so the pointers outlive this local array.
    const Row rows[] = {
        {CLAP_EXT_STATE, &state_extension()},
        {CLAP_EXT_PARAMS, &params_extension()},
        {CLAP_EXT_LATENCY, &latency_extension()},
        {CLAP_EXT_NOTE_PORTS, &note_ports_extension()},
        {CLAP_EXT_AUDIO_PORTS, &audio_ports_extension()},
        {CLAP_EXT_UNDO_DELTA, &undo_delta_extension()},
        {CLAP_EXT_GUI, &gui_extension()},
        {CLAP_EXT_TIMER_SUPPORT, &timer_support_extension()},
        {CLAP_EXT_PRESET_LOAD, &preset_load_extension()},
        {CLAP_EXT_PRESET_LOAD_COMPAT, &preset_load_extension()},
        {CLAP_EXT_REMOTE_CONTROLS, &remote_controls_extension()},
        {CLAP_EXT_REMOTE_CONTROLS_COMPAT, &remote_controls_extension()},
        {CLAP_EXT_TAIL, &tail_extension()},
        {CLAP_EXT_STATE_CONTEXT, &state_context_extension()},
    };
    // Linear search; the first matching row wins.
    for (const Row& row : rows) {
        if (std::strcmp(id, row.id) == 0) return row.table;
    }
    return nullptr;
}

} // namespace nivora::plugin
