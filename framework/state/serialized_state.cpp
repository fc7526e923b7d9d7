/*
 * Builds, writes and reads the Fields payload. Callers fill a SerializedState through
 * add_parameter and add_property, which refuse a repeated id. write_serialized_state emits both
 * vectors in their stored order as JSON text. read_serialized_state parses the text, finds the two
 * sections and appends each member through read_parameters and read_properties, which push entries
 * straight onto the vectors.
 */
#include "framework/state/serialized_state.h"

#include "framework/json/json_number.h"
#include "framework/json/json_parse.h"
#include "framework/json/json_writer.h"

#include <algorithm>
#include <charconv>

namespace nivora::state {
namespace {

using Parsed = Result<SerializedState>;

// A linear scan over the pairs' first members, so each add costs time in proportion to the entries
// already present.
template <class List>
bool contains_id(const List& list, std::uint32_t id) {
    return std::any_of(list.begin(), list.end(),
                       [&](const auto& entry) { return entry.first == id; });
}

// The whole key must be a base-10 number that fits in 32 bits: "12" gives 12, "12a" fails on the
// end-pointer check, and "-1" and "4294967296" fail inside from_chars.
Result<std::uint32_t> parse_id(const std::string& key) {
    std::uint32_t id = 0;
    const auto result = std::from_chars(key.data(), key.data() + key.size(), id);
    if (key.empty() || result.ec != std::errc{} || result.ptr != key.data() + key.size()) {
        return Result<std::uint32_t>::failure("Fields: invalid field id \"" + key + "\"");
    }
    return id;
}

Result<Unit> read_parameters(const nlohmann::json& members, SerializedState& state) {
    if (!members.is_object()) return Result<Unit>::failure("Fields: parameters must be an object");
    for (const auto& [key, value] : members.items()) {
        auto id = parse_id(key);
        if (!id) return Result<Unit>::failure(id.error());
        // A null parameter is skipped rather than stored, so the caller never sees that id and its
        // current value is left alone.
        if (value.is_null()) continue;
        if (!value.is_number()) {
            return Result<Unit>::failure("Fields: parameter " + key + " must be a number");
        }
        state.parameters.emplace_back(*id, value.get<double>());
    }
    return Unit{};
}

Result<Unit> read_properties(const nlohmann::json& members, SerializedState& state) {
    if (!members.is_object()) return Result<Unit>::failure("Fields: properties must be an object");
    for (const auto& [key, value] : members.items()) {
        auto id = parse_id(key);
        if (!id) return Result<Unit>::failure(id.error());
        // Property values are kept as parsed JSON of any type; checking them against the property
        // is left to the caller.
        state.properties.emplace_back(*id, value);
    }
    return Unit{};
}

} // namespace

Result<Unit> SerializedState::add_parameter(std::uint32_t id, double value) {
    if (contains_id(parameters, id)) {
        return Result<Unit>::failure("Duplicate parameter key found during serialization");
    }
    parameters.emplace_back(id, value);
    return Unit{};
}

Result<Unit> SerializedState::add_property(std::uint32_t id, nlohmann::json value) {
    if (contains_id(properties, id)) {
        return Result<Unit>::failure("Duplicate property key found during serialization");
    }
    properties.emplace_back(id, std::move(value));
    return Unit{};
}

std::string write_serialized_state(const SerializedState& state) {
    json::JsonWriter writer;
    writer.begin_object().key("parameters").begin_object();
    for (const auto& [id, value] : state.parameters) {
        // Ids become member names as decimal text, the form parse_id accepts on read.
        writer.key(json::unsigned_text(id)).number(value);
    }
    writer.end_object().key("properties").begin_object();
    for (const auto& [id, value] : state.properties) {
        writer.key(json::unsigned_text(id)).value(value);
    }
    writer.end_object().end_object();
    return writer.take();
}

Result<SerializedState> read_serialized_state(std::string_view text) {
    auto parsed = json::parse_json(text);
    if (!parsed) return Parsed::failure(parsed.error());
    const nlohmann::json& root = *parsed;
    const nlohmann::json* parameters = nullptr;
    const nlohmann::json* properties = nullptr;
    // The writer here only produces the object form; the two-element array form is accepted on
    // read as well.
    if (root.is_object()) {
        const auto p = root.find("parameters");
        if (p == root.end()) return Parsed::failure("Fields: missing field parameters");
        const auto q = root.find("properties");
        if (q == root.end()) return Parsed::failure("Fields: missing field properties");
        parameters = &*p;
        properties = &*q;
    } else if (root.is_array()) {
        if (root.size() != 2) return Parsed::failure("Fields: expected an array of two elements");
        parameters = &root[0];
        properties = &root[1];
    } else {
        return Parsed::failure("Fields: expected an object");
    }
    SerializedState state;
    // Parameters are read before properties; a failure in either section discards the whole state.
    if (auto read = read_parameters(*parameters, state); !read)
        return Parsed::failure(read.error());
    if (auto read = read_properties(*properties, state); !read)
        return Parsed::failure(read.error());
    return state;
}

} // namespace nivora::state
