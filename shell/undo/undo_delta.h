// The delta handed to a host's undo extension with each change, and given back by the host to
// undo or redo it: u32 format version 1, then the undo record (values before the change) and
// the redo record (values after it), each an undo step record. Little-endian throughout.
#pragma once

#include "framework/result.h"
#include "framework/state/undo_payload.h"

#include <cstdint>
#include <span>

namespace nivora::shell {

inline constexpr std::uint32_t undo_delta_format_version = 1;

struct UndoDelta {
    state::UndoStepRecord undo;
    state::UndoStepRecord redo;
};

state::Bytes encode_undo_delta(const UndoDelta& delta);

// The bytes come from the host (and, through it, from saved projects): fails unless they hold
// the version 1, both records and nothing after them.
Result<UndoDelta> decode_undo_delta(std::span<const std::uint8_t> bytes);

} // namespace nivora::shell
