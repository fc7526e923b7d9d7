// What one main-thread tick gathers and hands from step to step. Lives for one tick only.
#pragma once

#include "framework/state/undo_payload.h"
#include "shell/fields/field_store.h"
#include "shell/main_thread/editor_message.h"
#include "shell/main_thread/gesture_bookkeeping.h"

#include <algorithm>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

namespace nivora::shell {

// How the preset's dirty mark is brought up to date at the end of the tick; levels only rise.
enum class DirtyCheck : std::uint8_t { None = 0, Recompute = 1, Changed = 2 };

enum class TickCaller : std::uint8_t {
    MainThreadCallback, // the host's on_main_thread
    HostFlush,          // the host's clap.params flush while not activated
    Construction,       // the end of init
};

// A field whose value the editor must be shown: a parameter (id) or a property (id, value).
struct EditorUpdate {
    std::uint32_t id = 0;
    std::optional<nlohmann::json> property_value;
};

struct TickContext {
    explicit TickContext(TickCaller tick_caller) : caller(tick_caller) {}

    void raise_dirty(DirtyCheck level) { dirty = std::max(dirty, level); }

    // Records the newest value of a field for the undo recorder (one entry per id).
    void record_undo_change(std::uint32_t id, double value) {
        for (auto& entry : undo_field_changes) {
            if (entry.id == id) {
                entry.value = value;
                return;
            }
        }
        undo_field_changes.push_back({id, value});
    }

    TickCaller caller;
    bool state_just_loaded = false;
    DirtyCheck dirty = DirtyCheck::None;
    bool full_state = false;
    bool preset_loaded = false;

    // Parsed editor messages in arrival order; each step removes the kinds it handles.
    std::vector<EditorMessage> unhandled_editor_messages;

    std::vector<EditorUpdate> editor_updates;
    // Changes the user made, to be told to the host: (id, new base value).
    std::vector<ParamValue> host_value_changes;
    // This tick's gesture messages, then (step 8) the gesture events kept for the host.
    std::vector<GestureEvent> parameter_gesture_list;
    std::vector<GestureEvent> property_gesture_list;
    std::vector<GestureEvent> gesture_events;
    // Field id to new value, for the undo recorder.
    std::vector<state::FieldSnapshot> undo_field_changes;
};

} // namespace nivora::shell
