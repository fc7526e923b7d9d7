// The undo module of an instance: the history, the recorder and the host's undo and redo
// requests, run as the undo steps of the main-thread tick. [main thread]
#pragma once

#include "shell/main_thread/tick_hooks.h"
#include "shell/undo/host_undo.h"
#include "shell/undo/host_undo_queue.h"
#include "shell/undo/preset_link.h"
#include "shell/undo/undo_history.h"
#include "shell/undo/undo_recorder.h"

#include <string>
#include <vector>

namespace nivora::shell {

class UndoModule final : public UndoHooks {
  public:
    // `host` is the host's "clap.undo/4" (may be absent).
    explicit UndoModule(HostUndo host) : host_(host) {}

    // The presets this history restores baselines into (may stay unset).
    void link_presets(PresetLink* presets) { presets_ = presets; }
    // Watches `domain` for changes that count for undo.
    void watch(state::StateDomain& domain) { recorder_.watch(domain); }

    UndoHistory& history() { return history_; }
    UndoRecorder& recorder() { return recorder_; }
    HostUndoQueue& host_requests() { return host_requests_; }

    // Preset baselines travel in the history: after a save into the head step and the open
    // accumulation; after a load into the open accumulation, or the head step when none is open.
    void store_baseline_after_save(const DomainSnapshot& snapshot);
    void store_baseline_after_load(const DomainSnapshot& snapshot);

    // UndoHooks
    state::StateDomain& undo_domain() override { return history_.domain(); }
    void forget_pending_after_host_load() override;
    std::vector<std::string> take_changed_domains() override {
        return recorder_.take_changed_domains();
    }
    void handle_host_requests(MainThread& main, TickContext& tick) override;
    void initialise_if_empty(MainThread& main) override;
    void record_field_changes(MainThread& main, TickContext& tick) override;
    void handle_editor_requests(MainThread& main, TickContext& tick, int undo_count, int redo_count,
                                bool gesture_active) override;
    void record_domain_changes(MainThread& main, const std::vector<std::string>& names) override;
    void commit(MainThread& main) override;

  private:
    void apply_host_request(MainThread& main, TickContext& tick, const HostUndoRequest& request);
    void apply_editor_values(MainThread& main, TickContext& tick, UndoStepRecord values);
    void restore_baseline(MainThread& main, UndoStepRecord& values);
    void commit_and_recompute(MainThread& main);

    HostUndo host_;
    PresetLink* presets_ = nullptr;
    UndoHistory history_;
    UndoRecorder recorder_;
    HostUndoQueue host_requests_;
    // Set by the tick that initialises the history: its changes are already part of step 0.
    bool initialised_this_tick_ = false;
};

// [main thread] The host undo request queue of the instance's undo module, or null without one.
HostUndoQueue* host_undo_queue(MainThread& main);

} // namespace nivora::shell
