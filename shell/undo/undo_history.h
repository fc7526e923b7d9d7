// The linear undo history: step 0 holds every field (and the preset baseline when there is
// one), each later step what changed in it; the head is the step the current state matches.
// The value of a key at position p is held by the newest step at or below p that has the key.
// Main thread only.
#pragma once

#include "framework/state/undo_payload.h"
#include "framework/state/undo_state_domain.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace nivora::shell {

using state::DomainSnapshot;
using state::FieldSnapshot;
using state::UndoStepRecord;

class UndoHistory final : public state::UndoDomainHook {
  public:
    UndoHistory() = default;
    UndoHistory(const UndoHistory&) = delete;
    UndoHistory& operator=(const UndoHistory&) = delete;

    bool empty() const { return steps_.empty(); }
    std::size_t head() const { return head_; }
    const std::vector<UndoStepRecord>& steps() const { return steps_; }
    bool can_undo() const { return head_ != 0; }
    bool can_redo() const { return head_ + 1 < steps_.size(); }

    // Builds step 0; only while the history is empty.
    void initialise(UndoStepRecord first);

    const FieldSnapshot* field_at(std::size_t position, std::uint32_t id) const;
    const DomainSnapshot* domain_at(std::size_t position, std::string_view name) const;
    // For each key of `keys` the value at the head; keys without one are left out.
    UndoStepRecord values_at_head(const UndoStepRecord& keys) const;

    // Drops the steps after the head, appends `step` and moves the head onto it.
    void push(UndoStepRecord step);
    // The values that take the state from the head back one step (for every key of the head
    // step, its value one position lower) and moves the head there; nothing at step 0.
    std::optional<UndoStepRecord> undo();
    // The next step's values, moving the head onto it; nothing at the last step.
    std::optional<UndoStepRecord> redo();
    // Moves the head one step without handing out values; false when it cannot move.
    bool move_head(bool forward);
    // Puts `snapshot` into the head step, replacing a snapshot of the same name.
    void store_at_head(DomainSnapshot snapshot);

    // The "Undo" domain over this history.
    state::StateDomain& domain() { return domain_; }

    state::UndoPayload undo_payload() const override;
    void replace_history(state::UndoPayload payload) override;
    std::string editor_detail() const override;

  private:
    // Sets the editor bit when can-undo or can-redo differ from before.
    void after_change(bool could_undo, bool could_redo);

    std::vector<UndoStepRecord> steps_;
    std::size_t head_ = 0;
    state::UndoStateDomain domain_{*this};
};

// Puts `snapshot` into `step`, replacing one of the same name.
void put_snapshot(UndoStepRecord& step, DomainSnapshot snapshot);
// Puts `field` into `step`, replacing one with the same id.
void put_field(UndoStepRecord& step, FieldSnapshot field);
// Takes the snapshot named `name` out of `step`.
std::optional<DomainSnapshot> take_snapshot(UndoStepRecord& step, std::string_view name);

} // namespace nivora::shell
