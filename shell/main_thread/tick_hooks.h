// The narrow interfaces through which the tick runs the steps that belong to the editor host,
// the presets and the undo history. Every method runs on the main thread, inside the tick. The
// editor host hooks default to an editor that is never open; an instance without presets or
// undo simply has no such hooks.
#pragma once

#include "framework/state/state_domain.h"
#include "shell/main_thread/deferred_editor_requests.h"
#include "shell/main_thread/editor_event.h"
#include "shell/main_thread/editor_message.h"
#include "shell/main_thread/tick_context.h"

#include <optional>
#include <string>
#include <vector>

namespace nivora::shell {

class MainThread;

class EditorHostHooks {
  public:
    virtual ~EditorHostHooks() = default;
    // Step 1: the editor host's per-tick work.
    virtual void gui_tick(MainThread& /*main*/) {}
    // True while the editor's web view exists.
    virtual bool web_view_exists() const { return false; }
    // Step 6: one builtin message (display scale, cursor lock, keys, error acknowledgement).
    virtual void handle_builtin(MainThread& /*main*/, const BuiltinMessage& /*message*/) {}
    // Raises an event in the document; dropped while no web view exists.
    virtual void dispatch_event(const EditorEvent& /*event*/) {}
    // The "VeskPlugin__DisplayScale" event that opens a full state push.
    virtual std::optional<EditorEvent> display_scale_event() const { return std::nullopt; }
    // Step 15: shows a native popup menu, then drains and drops the menu event channel.
    virtual void show_popup_menu(MainThread& /*main*/, const PopupMenuRequest& /*request*/) {}
};

class PresetHooks {
  public:
    virtual ~PresetHooks() = default;
    // The "PresetMeta" domain, saved after "Fields".
    virtual state::StateDomain& preset_meta_domain() = 0;
    // Step 2: restores the preset baseline from the undo history a host load brought; true
    // when a baseline was restored.
    virtual bool restore_baseline_after_host_load(MainThread& /*main*/) { return false; }
    // Step 9: a preset chosen in the native menu is requested for loading.
    virtual void handle_menu_selection(MainThread& /*main*/) {}
    // Step 10: the newest scan result, then each preset message in arrival order.
    virtual void refresh_preset_list(MainThread& /*main*/) {}
    virtual void handle_message(MainThread& /*main*/, TickContext& /*tick*/,
                                const PresetMessage& /*message*/) {}
    // Step 11: loads the requested preset, if any; true after a successful load. Updating
    // PresetMeta and the baseline after a load or save is the hook's own business.
    virtual bool load_requested_preset(MainThread& /*main*/, TickContext& /*tick*/) {
        return false;
    }
    // Step 16: after a preset load in this tick, takes the preset baseline.
    virtual void take_baseline(MainThread& /*main*/) {}
    // Step 17: brings the dirty mark up to date for the tick's level.
    virtual void update_dirty_mark(MainThread& /*main*/, DirtyCheck /*level*/) {}
};

class UndoHooks {
  public:
    virtual ~UndoHooks() = default;
    // The "Undo" domain, saved after "PresetMeta".
    virtual state::StateDomain& undo_domain() = 0;
    // Step 2: after a host load, clears the recorder's watcher bits and drops its gesture
    // accumulation.
    virtual void forget_pending_after_host_load() {}
    // Steps 12 and 16: test-and-clear the undo bit of every domain the recorder watches; the
    // names of those that were set.
    virtual std::vector<std::string> take_changed_domains() { return {}; }
    // Step 13, in this order.
    virtual void handle_host_requests(MainThread& /*main*/, TickContext& /*tick*/) {}
    virtual void initialise_if_empty(MainThread& /*main*/) {}
    virtual void record_field_changes(MainThread& /*main*/, TickContext& /*tick*/) {}
    // `undo_count` / `redo_count` editor requests of this tick; `gesture_active` when the
    // editor holds a parameter or property gesture. Performed steps append their values to
    // the tick's host value changes and raise its dirty check to Recompute.
    virtual void handle_editor_requests(MainThread& /*main*/, TickContext& /*tick*/,
                                        int /*undo_count*/, int /*redo_count*/,
                                        bool /*gesture_active*/) {}
    // Step 16: the recorder runs once more with no field changes for these changed domains.
    virtual void record_domain_changes(MainThread& /*main*/,
                                       const std::vector<std::string>& /*names*/) {}
    // Step 16: no gesture is active; the recorder may commit a step.
    virtual void commit(MainThread& /*main*/) {}
};

} // namespace nivora::shell
