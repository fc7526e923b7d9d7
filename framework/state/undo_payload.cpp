/*
 * Encodes the undo history as a u64 head and a u64 step count, then each step. A step is a u64
 * count of domain snapshots, each a sized name and a sized payload. Then comes a u64 count of
 * field snapshots, each a u32 id, a u8 kind and either an f64 or sized JSON text. Writing walks
 * the steps in order through write_step; reading rebuilds them through read_step and read_field
 * and stops at the first error.
 */
#include "framework/state/undo_payload.h"

#include "framework/json/json_parse.h"
#include "framework/json/json_writer.h"

namespace nivora::state {
namespace {

// The kind byte after a field id: 0 means an 8-byte double follows, 1 means length-prefixed JSON
// text; read_field rejects any other value.
constexpr std::uint8_t kind_parameter = 0;
constexpr std::uint8_t kind_property = 1;

// Returns early with the expression's error. Because it builds a Result<Unit>, it serves only
// functions that return Result<Unit>, which is why read_undo_payload checks its results by hand.
#define NIVORA_TRY(expression)                                                                     \
    do {                                                                                           \
        if (auto try_result_ = (expression); !try_result_) {                                       \
            return Result<Unit>::failure(try_result_.error());                                     \
        }                                                                                          \
    } while (false)

Result<Unit> write_step(ByteWriter& writer, const UndoStepRecord& step) {
    NIVORA_TRY(write_u64(writer, step.domains.size()));
    for (const DomainSnapshot& domain : step.domains) {
        // Domain payloads are stored as opaque bytes; on read, only the name is checked as UTF-8,
        // through read_name.
        NIVORA_TRY(write_sized(writer, domain.name));
        NIVORA_TRY(write_sized(writer, domain.payload));
    }
    NIVORA_TRY(write_u64(writer, step.fields.size()));
    for (const FieldSnapshot& field : step.fields) {
        NIVORA_TRY(write_u32(writer, field.id));
        // The field value holds either a parameter's double or a property's JSON; get_if picks the
        // branch without throwing.
        if (const double* value = std::get_if<double>(&field.value)) {
            NIVORA_TRY(write_u8(writer, kind_parameter));
            NIVORA_TRY(write_f64(writer, *value));
        } else {
            NIVORA_TRY(write_u8(writer, kind_property));
            NIVORA_TRY(
                write_sized(writer, json::to_json_text(std::get<nlohmann::json>(field.value))));
        }
    }
    return Unit{};
}

Result<Unit> read_field(ByteReader& reader, FieldSnapshot& field) {
    auto id = read_u32(reader);
    if (!id) return Result<Unit>::failure(id.error());
    field.id = *id;
    auto kind = read_u8(reader);
    if (!kind) return Result<Unit>::failure(kind.error());
    if (*kind == kind_parameter) {
        auto value = read_f64(reader);
        if (!value) return Result<Unit>::failure(value.error());
        field.value = *value;
        return Unit{};
    }
    if (*kind == kind_property) {
        auto length = read_u64(reader);
        if (!length) return Result<Unit>::failure(length.error());
        auto text = read_bytes(reader, *length);
        if (!text) return Result<Unit>::failure(text.error());
        // The JSON text is parsed right away, so a step with malformed property text fails the
        // whole payload.
        auto value = json::parse_json(as_text(*text));
        if (!value) return Result<Unit>::failure(value.error());
        field.value = std::move(*value);
        return Unit{};
    }
    return Result<Unit>::failure("Invalid field type encountered");
}

// Counts come from outside: entries are appended one by one as they decode, never reserved.
Result<Unit> read_step(ByteReader& reader, UndoStepRecord& step) {
    auto domain_count = read_u64(reader);
    if (!domain_count) return Result<Unit>::failure(domain_count.error());
    for (std::uint64_t i = 0; i < *domain_count; ++i) {
        auto name = read_name(reader);
        if (!name) return Result<Unit>::failure(name.error());
        auto length = read_u64(reader);
        if (!length) return Result<Unit>::failure(length.error());
        auto payload = read_bytes(reader, *length);
        if (!payload) return Result<Unit>::failure(payload.error());
        step.domains.push_back({std::move(*name), std::move(*payload)});
    }
    auto field_count = read_u64(reader);
    if (!field_count) return Result<Unit>::failure(field_count.error());
    for (std::uint64_t i = 0; i < *field_count; ++i) {
        FieldSnapshot field;
        NIVORA_TRY(read_field(reader, field));
        step.fields.push_back(std::move(field));
    }
    return Unit{};
}

} // namespace

Result<Unit> write_undo_payload(ByteWriter& writer, const UndoPayload& payload) {
    // The head goes before the steps, so the reader has it before decoding any step.
    NIVORA_TRY(write_u64(writer, payload.head));
    NIVORA_TRY(write_u64(writer, payload.steps.size()));
    for (const UndoStepRecord& step : payload.steps)
        NIVORA_TRY(write_step(writer, step));
    return Unit{};
}

Result<UndoPayload> read_undo_payload(ByteReader& reader) {
    using R = Result<UndoPayload>;
    UndoPayload payload;
    auto head = read_u64(reader);
    if (!head) return R::failure(head.error());
    payload.head = *head;
    auto step_count = read_u64(reader);
    if (!step_count) return R::failure(step_count.error());
    // A step is appended only after it fully decodes, so payload.steps never holds a half-read
    // step; on failure the partly built payload is dropped.
    for (std::uint64_t i = 0; i < *step_count; ++i) {
        UndoStepRecord step;
        if (auto read = read_step(reader, step); !read) return R::failure(read.error());
        payload.steps.push_back(std::move(step));
    }
    return payload;
}

#undef NIVORA_TRY

} // namespace nivora::state
