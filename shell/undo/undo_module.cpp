/*
 * Connects the undo history and its recorder to the tick, the host's undo extension and the
 * optional preset link. Each tick, queued host requests are decoded and applied. Field changes go
 * to the recorder unless the history was just built or the tick comes from construction. Editor
 * undo and redo counts move the head one step at a time while applying the step's values. Applying
 * restores the preset baseline first, then sets fields and loads domains, and finally clears the
 * recorder's watchers.
 */
#include "shell/undo/undo_module.h"

#include "framework/json/json_number.h"
#include "framework/log/logger.h"
#include "framework/state/domain_names.h"
#include "shell/main_thread/main_thread.h"
#include "shell/main_thread/tick.h"
#include "shell/undo/undo_log.h"

namespace nivora::shell {
namespace {

void info(const std::string& text) {
    log::write(log::Level::Info, undo_log_target, text);
}

bool gesture_active(const MainThread& main) {
    // A gesture on either a parameter or a property counts as active.
    return !main.tick_state.parameter_gestures.empty() ||
           !main.tick_state.property_gestures.empty();
}

std::string head_log(const char* what, bool forward, std::size_t head) {
    return std::string("undo: ") + what + (forward ? " forward=true" : " forward=false") +
           " new_head=" + json::unsigned_text(head);
}

} // namespace

// After a save the head step takes the new baseline, and an open accumulation takes it too, so the
// step it commits later carries the same baseline.
void UndoModule::store_baseline_after_save(const DomainSnapshot& snapshot) {
    history_.store_at_head(snapshot);
    if (auto& open = recorder_.accumulation()) put_snapshot(*open, snapshot);
}

// After a load with an open accumulation, only the accumulation takes the baseline, so committing
// it records the new baseline as a change. Without one, the head step's baseline is overwritten.
void UndoModule::store_baseline_after_load(const DomainSnapshot& snapshot) {
    if (auto& open = recorder_.accumulation()) {
        put_snapshot(*open, snapshot);
    } else {
        history_.store_at_head(snapshot);
    }
}

// Drops the recorder's watchers and its open accumulation, so nothing gathered before the host
// load is committed afterwards.
void UndoModule::forget_pending_after_host_load() {
    recorder_.clear_watchers();
    recorder_.drop_accumulation(host_);
}

void UndoModule::handle_host_requests(MainThread& main, TickContext& tick) {
    // take_all empties the queue, so each request is applied once, oldest first.
    for (const HostUndoRequest& request : host_requests_.take_all())
        apply_host_request(main, tick, request);
}

void UndoModule::apply_host_request(MainThread& main, TickContext& tick,
                                    const HostUndoRequest& request) {
    auto delta = decode_undo_delta(request.delta);
    // An undecodable delta is only logged: no state changes and the head stays where it is.
    if (!delta) {
        log::write(log::Level::Error, undo_log_target, "Failed to decode host undo delta blob");
        return;
    }
    // The redo record holds the values after the change and the undo record the values before it.
    UndoStepRecord& record = request.redo ? delta->redo : delta->undo;
    info(std::string("CLAP host ") + (request.redo ? "redo" : "undo") +
         " domains=" + json::unsigned_text(record.domains.size()) +
         " fields=" + json::unsigned_text(record.fields.size()));
    // The baseline is no domain of the instance: taken out first, it never reaches load_domain.
    restore_baseline(main, record);
    // Field values in a host record are only logged; unlike apply_editor_values, no set_base is
    // called here.
    for (const FieldSnapshot& field : record.fields) {
        if (std::holds_alternative<double>(field.value)) {
            info("encountered parameter " + json::unsigned_text(field.id) +
                 " - but that's a NO-OP");
        } else {
            // This plug-in declares no properties: nothing to set.
            info("changing property " + json::unsigned_text(field.id));
        }
    }
    for (const DomainSnapshot& domain : record.domains) {
        info("applying domain " + domain.name);
        state::MemoryReader reader(domain.payload);
        auto applied = state::load_domain(main.tick_state.domains, domain.name, reader);
        // A failing domain adds an error, and the remaining domains and the head move still go
        // ahead.
        if (!applied) {
            push_error(main, "Error applying state domain " + domain.name +
                                 " from host undo: " + applied.error());
        }
    }
    recorder_.clear_watchers();
    // The head moves without values from the history, since the values came from the host's delta.
    // A false result at either end is ignored.
    history_.move_head(request.redo);
    info(head_log("step_head", request.redo, history_.head()));
    if (presets_ != nullptr) tick.raise_dirty(DirtyCheck::Recompute);
}

void UndoModule::initialise_if_empty(MainThread& main) {
    if (!history_.empty()) return;
    // Step 0 holds the baseline snapshot first, when there is one, then every base value as a
    // field.
    UndoStepRecord first;
    if (presets_ != nullptr) {
        if (auto baseline = presets_->baseline_snapshot())
            first.domains.push_back(std::move(*baseline));
    }
    for (const ParamValue& value : main.fields.base_values())
        first.fields.push_back({value.id, value.value});
    history_.initialise(std::move(first));
    // Makes the next record_field_changes skip recording, so building step 0 is not itself a
    // change.
    initialised_this_tick_ = true;
}

void UndoModule::record_field_changes(MainThread& main, TickContext& tick) {
    // The start-up state (a loaded Init Preset included) is no change: it is step 0 itself, or,
    // when the Init Preset brought a history of its own, the state at that history's head. The
    // host hears nothing of it.
    const bool initialised = std::exchange(initialised_this_tick_, false);
    // The flag is cleared whatever the outcome, so only the tick that built step 0 is skipped.
    if (initialised || tick.caller == TickCaller::Construction) return;
    UndoStepRecord changes;
    changes.fields = tick.undo_field_changes;
    recorder_.record(changes, gesture_active(main), host_);
}

void UndoModule::handle_editor_requests(MainThread& main, TickContext& tick, int undo_count,
                                        int redo_count, bool gesture_active) {
    // Nothing happens during a gesture or when no request came.
    if (gesture_active || undo_count + redo_count == 0) return;
    // Undos and redos cancel out: 3 undos and 1 redo give -2, that is, two undo steps.
    int count = redo_count - undo_count;
    // A change of this same tick becomes its own step first, so an undo never lands below it.
    if (count != 0 && recorder_.accumulation()) commit_and_recompute(main);
    while (count != 0) {
        const bool forward = count > 0;
        info(forward ? "begin redo" : "begin undo");
        auto values = forward ? history_.redo() : history_.undo();
        // Stops at either end of the history; the rest of the count is dropped.
        if (!values) break;
        count += forward ? -1 : 1;
        info(head_log("move_head", forward, history_.head()));
        apply_editor_values(main, tick, std::move(*values));
    }
    // Reached whenever requests came outside a gesture, even if the head did not move.
    tick.raise_dirty(DirtyCheck::Recompute);
}

void UndoModule::apply_editor_values(MainThread& main, TickContext& tick, UndoStepRecord values) {
    restore_baseline(main, values);
    for (const FieldSnapshot& field : values.fields) {
        if (const double* value = std::get_if<double>(&field.value)) {
            info("changing parameter " + json::unsigned_text(field.id));
            FieldEnd* end = main.fields.field_by_id(field.id);
            if (end == nullptr) continue; // a step from a project of another version
            end->set_base(*value);
            tick.editor_updates.push_back({field.id, std::nullopt});
            // The host hears the value set_base kept, which may differ from the snapshot when it
            // was clamped.
            tick.host_value_changes.push_back({field.id, end->base()});
        } else {
            // This plug-in declares no properties: nothing to set.
            info("changing property " + json::unsigned_text(field.id));
        }
    }
    for (const DomainSnapshot& domain : values.domains) {
        info("applying domain " + domain.name);
        state::MemoryReader reader(domain.payload);
        auto applied = state::load_domain(main.tick_state.domains, domain.name, reader);
        if (!applied)
            push_error(main, "Error applying state domain " + domain.name + ": " + applied.error());
    }
    recorder_.clear_watchers();
    info("end undo/redo");
}

void UndoModule::restore_baseline(MainThread& main, UndoStepRecord& values) {
    // take_snapshot removes the baseline from `values`, so the domain loops never try to load it.
    // Without a preset link it is discarded.
    auto baseline = take_snapshot(values, state::preset_baseline_snapshot_name);
    if (baseline && presets_ != nullptr) presets_->restore_baseline(main, baseline->payload);
}

void UndoModule::record_domain_changes(MainThread& main,
                                       const std::vector<std::string>& /*names*/) {
    // The names are not used: an empty record goes to the recorder, together with the gesture
    // state and the host table.
    recorder_.record(UndoStepRecord{}, gesture_active(main), host_);
}

void UndoModule::commit(MainThread& main) {
    commit_and_recompute(main);
}

void UndoModule::commit_and_recompute(MainThread& main) {
    // Dirty is recomputed only when the recorder reports a commit and a preset link exists.
    if (recorder_.commit(history_, host_) && presets_ != nullptr) presets_->recompute_dirty(main);
}

HostUndoQueue* host_undo_queue(MainThread& main) {
    // Yields no queue when the tick state has no undo module or it is of another type.
    auto* undo = dynamic_cast<UndoModule*>(main.tick_state.undo());
    return undo != nullptr ? &undo->host_requests() : nullptr;
}

} // namespace nivora::shell
