// The "Undo" domain: the undo history as a state domain. The history itself lives elsewhere and
// plugs in through UndoDomainHook; this class does the payload codec and the load rules.
#pragma once

#include "framework/state/state_domain.h"
#include "framework/state/undo_payload.h"

namespace nivora::state {

// What the undo history gives the domain. [main thread]
class UndoDomainHook {
  public:
    virtual ~UndoDomainHook() = default;
    // The whole history in its persisted form, entries in a fixed order.
    virtual UndoPayload undo_payload() const = 0;
    // Replaces the whole history. `payload` has at least one step and its head is on a step.
    virtual void replace_history(UndoPayload payload) = 0;
    // The detail of the editor event, {"canUndo": bool, "canRedo": bool}.
    virtual std::string editor_detail() const = 0;
};

class UndoStateDomain final : public StateDomain {
  public:
    explicit UndoStateDomain(UndoDomainHook& hook);

    Result<Unit> write_payload(ByteWriter& writer) const override;

    // Fails with "Deserialized states are empty" for a payload without steps; a stored head past
    // the last step becomes the last step. A successful load sets both change bits.
    Result<Unit> load(ByteReader& reader) override;

    std::string editor_detail() const override { return hook_.editor_detail(); }

  private:
    UndoDomainHook& hook_;
};

} // namespace nivora::state
