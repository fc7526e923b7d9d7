// The "Fields" payload: every parameter's base value and every property's value as compact JSON
// {"parameters": {"<id>": number, ...}, "properties": {"<id>": any, ...}}, no length prefix.
#pragma once

#include "framework/result.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nivora::state {

struct SerializedState {
    // In the order they are written (table order, so that saves are byte-for-byte repeatable).
    std::vector<std::pair<std::uint32_t, double>> parameters;
    std::vector<std::pair<std::uint32_t, nlohmann::json>> properties;

    // Adding an id that is already there fails with "Duplicate parameter key found during
    // serialization" / "Duplicate property key found during serialization".
    Result<Unit> add_parameter(std::uint32_t id, double value);
    Result<Unit> add_property(std::uint32_t id, nlohmann::json value);
};

// Numbers in the pinned JSON format; a non-finite value is written as null.
std::string write_serialized_state(const SerializedState& state);

// Reads an object with both keys (other keys ignored) or a two-element array
// [parameters, properties]. A parameter stored as null (a value that was not finite when it was
// saved) is left out, so the current value stays; any other non-number fails. Member names must
// be decimal 32-bit ids; whether an id is known is the caller's business.
Result<SerializedState> read_serialized_state(std::string_view text);

} // namespace nivora::state
