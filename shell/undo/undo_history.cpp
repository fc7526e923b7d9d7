/*
 * Keeps the linear undo history as a vector of step records and a head index. A key's value at a
 * position is found by scanning down from that position to the newest step holding it. push cuts
 * off the steps above the head and appends; undo builds, for the keys of the head step, their
 * values one position lower; redo and move_head only shift the head. Each head change compares
 * can-undo and can-redo before and after, and notifies the Undo domain's editor watchers only when
 * one of them flips.
 */
#include "shell/undo/undo_history.h"

#include "framework/json/json_writer.h"
#include "framework/log/logger.h"
#include "shell/undo/undo_log.h"

#include <algorithm>
#include <stdexcept>

namespace nivora::shell {

// Replacing in place keeps at most one snapshot per name in a step and keeps its place in the
// list.
void put_snapshot(UndoStepRecord& step, DomainSnapshot snapshot) {
    for (DomainSnapshot& existing : step.domains) {
        if (existing.name == snapshot.name) {
            existing = std::move(snapshot);
            return;
        }
    }
    step.domains.push_back(std::move(snapshot));
}

void put_field(UndoStepRecord& step, FieldSnapshot field) {
    for (FieldSnapshot& existing : step.fields) {
        if (existing.id == field.id) {
            existing = std::move(field);
            return;
        }
    }
    step.fields.push_back(std::move(field));
}

std::optional<DomainSnapshot> take_snapshot(UndoStepRecord& step, std::string_view name) {
    const auto found = std::find_if(step.domains.begin(), step.domains.end(),
                                    [&](const DomainSnapshot& d) { return d.name == name; });
    if (found == step.domains.end()) return std::nullopt;
    DomainSnapshot snapshot = std::move(*found);
    step.domains.erase(found);
    return snapshot;
}

void UndoHistory::initialise(UndoStepRecord first) {
    if (!steps_.empty())
        throw std::logic_error("assertion failed: the undo history is already initialised");
    steps_.push_back(std::move(first));
    // With a single step and head 0, both can_undo and can_redo are false.
    head_ = 0;
}

const FieldSnapshot* UndoHistory::field_at(std::size_t position, std::uint32_t id) const {
    if (steps_.empty()) return nullptr;
    // Clamps the position to the last step, then counts p down to 0 inclusive: with 3 steps and
    // position 5, p visits 2, 1, 0 and the first match is the newest step at or below the
    // position.
    for (std::size_t p = std::min(position, steps_.size() - 1) + 1; p-- > 0;) {
        for (const FieldSnapshot& field : steps_[p].fields) {
            if (field.id == id) return &field;
        }
    }
    return nullptr;
}

const DomainSnapshot* UndoHistory::domain_at(std::size_t position, std::string_view name) const {
    if (steps_.empty()) return nullptr;
    for (std::size_t p = std::min(position, steps_.size() - 1) + 1; p-- > 0;) {
        for (const DomainSnapshot& domain : steps_[p].domains) {
            if (domain.name == name) return &domain;
        }
    }
    return nullptr;
}

// Only the names and ids of `keys` are used; their values are ignored and looked up at the head
// instead.
UndoStepRecord UndoHistory::values_at_head(const UndoStepRecord& keys) const {
    UndoStepRecord values;
    for (const DomainSnapshot& key : keys.domains) {
        if (const DomainSnapshot* value = domain_at(head_, key.name))
            values.domains.push_back(*value);
    }
    for (const FieldSnapshot& key : keys.fields) {
        if (const FieldSnapshot* value = field_at(head_, key.id)) values.fields.push_back(*value);
    }
    return values;
}

void UndoHistory::push(UndoStepRecord step) {
    // The flags are read before anything changes so after_change can compare against them.
    const bool could_undo = can_undo();
    const bool could_redo = can_redo();
    // Guarded because begin() + 1 would run past the end of an empty vector. With steps 0 to 4 and
    // head 2, steps 3 and 4 go, the new step becomes 3 and head 3, so redo is no longer possible.
    if (!steps_.empty())
        steps_.erase(steps_.begin() + static_cast<std::ptrdiff_t>(head_) + 1, steps_.end());
    steps_.push_back(std::move(step));
    head_ = steps_.size() - 1;
    after_change(could_undo, could_redo);
}

std::optional<UndoStepRecord> UndoHistory::undo() {
    if (!can_undo()) return std::nullopt;
    const bool could_undo = can_undo();
    const bool could_redo = can_redo();
    UndoStepRecord values;
    const UndoStepRecord& step = steps_[head_];
    // A value may come from an older step. For example, head 2 changes field 7, step 1 lacks it
    // and step 0 holds 0.5, so the undo returns 0.5. Keys with no value below the head are left
    // out.
    for (const DomainSnapshot& key : step.domains) {
        if (const DomainSnapshot* value = domain_at(head_ - 1, key.name))
            values.domains.push_back(*value);
    }
    for (const FieldSnapshot& key : step.fields) {
        if (const FieldSnapshot* value = field_at(head_ - 1, key.id))
            values.fields.push_back(*value);
    }
    // The lookups above use head_ - 1 as the target position, so the head moves only after them.
    --head_;
    after_change(could_undo, could_redo);
    return values;
}

std::optional<UndoStepRecord> UndoHistory::redo() {
    if (!can_redo()) return std::nullopt;
    const bool could_undo = can_undo();
    const bool could_redo = can_redo();
    ++head_;
    after_change(could_undo, could_redo);
    // Returns a copy of the whole next step, since each step already holds the values after its
    // change.
    return steps_[head_];
}

bool UndoHistory::move_head(bool forward) {
    if (forward ? !can_redo() : !can_undo()) return false;
    const bool could_undo = can_undo();
    const bool could_redo = can_redo();
    head_ = forward ? head_ + 1 : head_ - 1;
    after_change(could_undo, could_redo);
    return true;
}

void UndoHistory::store_at_head(DomainSnapshot snapshot) {
    // Does nothing on an empty history.
    if (steps_.empty()) return;
    put_snapshot(steps_[head_], std::move(snapshot));
}

state::UndoPayload UndoHistory::undo_payload() const {
    return state::UndoPayload{head_, steps_};
}

void UndoHistory::replace_history(state::UndoPayload payload) {
    steps_ = std::move(payload.steps);
    // The head is taken from the payload as it stands, and no editor notification is sent from
    // here.
    head_ = static_cast<std::size_t>(payload.head);
}

std::string UndoHistory::editor_detail() const {
    json::JsonWriter writer;
    // The editor sees only the two flags, not the steps.
    writer.begin_object()
        .key("canUndo")
        .boolean(can_undo())
        .key("canRedo")
        .boolean(can_redo())
        .end_object();
    return writer.take();
}

void UndoHistory::after_change(bool could_undo, bool could_redo) {
    // Nothing is logged or notified while both flags keep their value, for example when a push
    // lands on a history whose head could already undo.
    if (could_undo == can_undo() && could_redo == can_redo()) return;
    log::write(log::Level::Info, undo_log_target, "Marking undo as dirty for editor");
    domain_.notify_watchers(state::change_bits::editor);
}

} // namespace nivora::shell
