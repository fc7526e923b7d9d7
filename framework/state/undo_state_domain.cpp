/*
 * Connects the undo history to the state-domain machinery. Saving encodes the hook's payload.
 * Loading decodes, rejects an empty history, clamps the head, replaces the hook's history and
 * notifies watchers.
 */
#include "framework/state/undo_state_domain.h"

#include "framework/state/domain_names.h"

#include <algorithm>

namespace nivora::state {

UndoStateDomain::UndoStateDomain(UndoDomainHook& hook)
    : StateDomain(std::string(undo_domain_name)), hook_(hook) {}

Result<Unit> UndoStateDomain::write_payload(ByteWriter& writer) const {
    return write_undo_payload(writer, hook_.undo_payload());
}

Result<Unit> UndoStateDomain::load(ByteReader& reader) {
    auto payload = read_undo_payload(reader);
    if (!payload) return Result<Unit>::failure(payload.error());
    if (payload->steps.empty()) return Result<Unit>::failure("Deserialized states are empty");
    // The empty case returned above, so size() - 1 cannot wrap; e.g. 3 steps with a stored head of
    // 7 give head 2.
    payload->head = std::min<std::uint64_t>(payload->head, payload->steps.size() - 1);
    hook_.replace_history(std::move(*payload));
    notify_watchers(change_bits::all);
    return Unit{};
}

} // namespace nivora::state
