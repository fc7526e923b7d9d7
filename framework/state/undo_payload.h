// The persisted form of the undo history (the "Undo" payload):
//   u64 head, u64 step count S, then S step records, oldest first. A step record is
//   u64 D, D × (u64 name length, name, u64 payload length, payload)   domain snapshots,
//   u64 F, F × (u32 field id, u8 kind, value)                        field values,
// where kind 0 (parameter) has an 8-byte IEEE-754 double and kind 1 (property) an 8-byte JSON
// length and the JSON text. All integers little-endian.
//
// Entries are written in the order given; whoever builds the payload keeps that order fixed so
// that saving the same history always gives the same bytes.
#pragma once

#include "framework/result.h"
#include "framework/state/byte_stream.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <variant>
#include <vector>

namespace nivora::state {

// A domain's payload (or the preset baseline pseudo-domain's) as one undo step keeps it.
struct DomainSnapshot {
    std::string name;
    Bytes payload;

    bool operator==(const DomainSnapshot&) const = default;
};

// A parameter value (double) or a property value (any JSON).
struct FieldSnapshot {
    std::uint32_t id = 0;
    std::variant<double, nlohmann::json> value;

    bool operator==(const FieldSnapshot&) const = default;
};

struct UndoStepRecord {
    std::vector<DomainSnapshot> domains;
    std::vector<FieldSnapshot> fields;

    bool operator==(const UndoStepRecord&) const = default;
};

struct UndoPayload {
    std::uint64_t head = 0;
    std::vector<UndoStepRecord> steps;

    bool operator==(const UndoPayload&) const = default;
};

Result<Unit> write_undo_payload(ByteWriter& writer, const UndoPayload& payload);

// Decodes without judging the content (an empty step list or a head past the end are the undo
// domain's business). Fails with "Invalid field type encountered" for a kind other than 0 or 1,
// with the decoding error for a name that is not UTF-8 or property JSON that does not parse,
// and with the end-of-input error when a count promises more than is there.
Result<UndoPayload> read_undo_payload(ByteReader& reader);

} // namespace nivora::state
