/*
 * Implements the recorder. record folds each tick's changes into one optional accumulation and
 * opens a host change once a gesture is involved. commit empties the accumulation and either drops
 * it or pushes it as a history step, sending the host a delta. drop_accumulation discards it and
 * cancels any host change. host_gesture_ carries the open host change across these calls so
 * begin_change goes out at most once per change. The watcher list pairs domain names with watchers
 * whose undo bit take_changed_domains and clear_watchers read and clear.
 */
#include "shell/undo/undo_recorder.h"

#include "framework/json/json_number.h"
#include "framework/log/logger.h"
#include "shell/undo/undo_log.h"

#include <algorithm>

namespace nivora::shell {
namespace {

// Domains go in first, then fields, each through put_snapshot or put_field on the accumulation.
void merge(UndoStepRecord& into, const UndoStepRecord& changes) {
    for (const DomainSnapshot& domain : changes.domains)
        put_snapshot(into, domain);
    for (const FieldSnapshot& field : changes.fields)
        put_field(into, field);
}

// True when every key of `change` holds the same value at the head.
bool same_as_head(const UndoHistory& history, const UndoStepRecord& change) {
    for (const DomainSnapshot& domain : change.domains) {
        // A key the head does not hold counts as different, so a newly seen domain or field always
        // makes a step.
        const DomainSnapshot* at_head = history.domain_at(history.head(), domain.name);
        if (at_head == nullptr || at_head->payload != domain.payload) return false;
    }
    for (const FieldSnapshot& field : change.fields) {
        const FieldSnapshot* at_head = history.field_at(history.head(), field.id);
        if (at_head == nullptr || at_head->value != field.value) return false;
    }
    return true;
}

// For domains "a" and "b" with a host gesture open, the text starts "undo: commit domains=[a, b]
// fields=" and ends " host_gesture=true".
std::string commit_log(const UndoStepRecord& change, bool host_gesture) {
    std::string text = "undo: commit domains=[";
    for (std::size_t i = 0; i < change.domains.size(); ++i) {
        if (i > 0) text += ", ";
        text += change.domains[i].name;
    }
    text += "] fields=" + json::unsigned_text(change.fields.size());
    text += host_gesture ? " host_gesture=true" : " host_gesture=false";
    return text;
}

} // namespace

// Example: tick 1 opens the accumulation with a gesture running and sends begin_change; tick 2
// merges and returns; tick 3 merges, logs the end, and skips begin_change because host_gesture_ is
// already set.
void UndoRecorder::record(const UndoStepRecord& changes, bool gesture_active,
                          const HostUndo& host) {
    if (accumulation_) {
        merge(*accumulation_, changes);
        if (gesture_active) return;
        log::write(log::Level::Info, undo_log_target, "Ongoing gesture ended!");
    } else {
        // An empty record opens nothing, so commit later finds no accumulation and returns false.
        if (changes.domains.empty() && changes.fields.empty()) return;
        accumulation_ = changes;
        // Without a gesture the host hears nothing yet; commit sends begin_change just before
        // change_made.
        if (!gesture_active) return;
        log::write(log::Level::Info, undo_log_target, "Ongoing gesture started!");
    }
    if (host.offered() && !host_gesture_) {
        host.begin_change();
        host_gesture_ = true;
    }
}

bool UndoRecorder::commit(UndoHistory& history, const HostUndo& host) {
    if (!accumulation_) return false;
    // The accumulation is moved out and reset before any check, so every return path leaves none
    // open.
    UndoStepRecord change = std::move(*accumulation_);
    accumulation_.reset();
    const auto cancel = [&] {
        if (!host_gesture_) return;
        host.cancel_change();
        host_gesture_ = false;
    };
    // The tick initialises the history before it records anything; a change without a first
    // step has nothing to be undone to.
    if ((change.domains.empty() && change.fields.empty()) || history.empty() ||
        same_as_head(history, change)) {
        cancel();
        return false;
    }
    log::write(log::Level::Info, undo_log_target, commit_log(change, host_gesture_));
    if (host.offered()) {
        // Parameters reach the host as parameter events; the delta carries the rest.
        UndoStepRecord redo = change;
        std::erase_if(redo.fields, [](const FieldSnapshot& f) {
            return std::holds_alternative<double>(f.value);
        });
        // values_at_head must be read before push moves the head, so the pair holds the old values
        // beside the new.
        const state::Bytes delta = encode_undo_delta({history.values_at_head(redo), redo});
        // A change recorded without a gesture reaches the host as begin_change immediately
        // followed by change_made.
        if (!host_gesture_) host.begin_change();
        host.change_made(delta);
        host_gesture_ = false;
    }
    history.push(std::move(change));
    return true;
}

void UndoRecorder::drop_accumulation(const HostUndo& host) {
    accumulation_.reset();
    if (host_gesture_) {
        host.cancel_change();
        host_gesture_ = false;
    }
}

// The recorder keeps the shared watcher from add_watcher alongside the domain's name.
void UndoRecorder::watch(state::StateDomain& domain) {
    watched_.push_back({domain.name(), domain.add_watcher()});
}

// Names come back in watch order, one per watched domain whose undo bit was set.
std::vector<std::string> UndoRecorder::take_changed_domains() {
    std::vector<std::string> names;
    for (const Watched& watched : watched_) {
        if (watched.watcher->test_and_clear(state::change_bits::undo))
            names.push_back(watched.name);
    }
    return names;
}

void UndoRecorder::clear_watchers() {
    for (const Watched& watched : watched_)
        watched.watcher->test_and_clear(state::change_bits::undo);
}

} // namespace nivora::shell
