/*
 * Builds compact JSON text by appending tokens to one string as methods are called. A single flag,
 * needs_comma_, decides whether a comma goes before the next item. Opening a container clears the
 * flag and closing one sets it. key writes its own comma and clears the flag, so the value after
 * the colon gets none. value walks a parsed tree recursively through these same methods. Every
 * string passes through append_string_literal, which repairs bad UTF-8 before escaping. Callers
 * must balance begin and end calls and give a key before each object member; the writer checks
 * neither.
 */
#include "framework/json/json_writer.h"

#include "framework/json/json_number.h"
#include "framework/json/utf8.h"

namespace nivora::json {

// Every scalar and every container opening passes through here: it adds a comma if a sibling came
// before, then records that one now has.
void JsonWriter::before_value() {
    if (needs_comma_) out_ += ',';
    needs_comma_ = true;
}

// Clears the flag after '{' so the first member gets no leading comma.
JsonWriter& JsonWriter::begin_object() {
    before_value();
    out_ += '{';
    needs_comma_ = false;
    return *this;
}

// A closing brace never takes a comma before it, and setting the flag gives a following sibling
// one. For example, begin_object, key("a"), integer(1), key("b"), integer(2), end_object writes
// {"a":1,"b":2}.
JsonWriter& JsonWriter::end_object() {
    out_ += '}';
    needs_comma_ = true;
    return *this;
}

JsonWriter& JsonWriter::begin_array() {
    before_value();
    out_ += '[';
    needs_comma_ = false;
    return *this;
}

JsonWriter& JsonWriter::end_array() {
    out_ += ']';
    needs_comma_ = true;
    return *this;
}

// Writes the comma itself instead of calling before_value, then clears the flag so the value after
// ':' does not add a second one.
JsonWriter& JsonWriter::key(std::string_view name) {
    if (needs_comma_) out_ += ',';
    append_string_literal(out_, name);
    out_ += ':';
    needs_comma_ = false;
    return *this;
}

JsonWriter& JsonWriter::number(double value) {
    before_value();
    append_number(out_, value);
    return *this;
}

JsonWriter& JsonWriter::integer(std::int64_t value) {
    before_value();
    append_integer(out_, value);
    return *this;
}

JsonWriter& JsonWriter::unsigned_integer(std::uint64_t value) {
    before_value();
    append_unsigned(out_, value);
    return *this;
}

JsonWriter& JsonWriter::boolean(bool value) {
    before_value();
    out_ += value ? "true" : "false";
    return *this;
}

JsonWriter& JsonWriter::null() {
    before_value();
    out_ += "null";
    return *this;
}

JsonWriter& JsonWriter::string(std::string_view text) {
    before_value();
    append_string_literal(out_, text);
    return *this;
}

// Recurses through the public methods, so nested values get the same comma handling and number
// format as hand-written ones.
JsonWriter& JsonWriter::value(const nlohmann::json& value) {
    using Type = nlohmann::json::value_t;
    switch (value.type()) {
    case Type::object:
        begin_object();
        for (const auto& [name, member] : value.items()) {
            key(name);
            this->value(member);
        }
        return end_object();
    case Type::array:
        begin_array();
        for (const auto& element : value)
            this->value(element);
        return end_array();
    case Type::string:
        return string(value.get_ref<const std::string&>());
    case Type::boolean:
        return boolean(value.get<bool>());
    // nlohmann keeps signed, unsigned and floating numbers apart, so a parsed 5 stays "5" and only
    // real doubles get the ".0" form.
    case Type::number_integer:
        return integer(value.get<std::int64_t>());
    case Type::number_unsigned:
        return unsigned_integer(value.get<std::uint64_t>());
    case Type::number_float:
        return number(value.get<double>());
    // These kinds fall out of the switch and are written as null.
    case Type::binary:    // never produced by the parser
    case Type::discarded: // never stored
    case Type::null:
        break;
    }
    return null();
}

std::string to_json_text(const nlohmann::json& value) {
    JsonWriter writer;
    writer.value(value);
    return writer.take();
}

void append_string_literal(std::string& out, std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string repaired;
    std::string_view valid = text;
    // The validation pass comes first, so text that is already valid is escaped in place without a
    // copy. repaired owns the replacement text and must outlive valid.
    if (first_invalid_utf8(text)) {
        repaired = lossy_utf8(text);
        valid = repaired;
    }
    out += '"';
    for (const char c : valid) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                out += "\\u00";
                out += hex[(c >> 4) & 0xF];
                out += hex[c & 0xF];
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

} // namespace nivora::json
