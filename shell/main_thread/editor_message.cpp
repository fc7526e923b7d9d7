/*
 * Decodes one editor text into a typed message. The text is parsed to JSON, then match reads
 * "type" and offers the object to the builtin, state, undo and preset matchers in turn; the first
 * that returns a message wins. Each matcher accepts only its own type names and requires their
 * fields to be present with the right JSON type. A miss falls through, so a known message with a
 * bad field ends as Other, carrying the whole value.
 */
#include "shell/main_thread/editor_message.h"

#include "framework/json/json_parse.h"

#include <limits>
#include <optional>

namespace nivora::shell {
namespace {

using nlohmann::json;
namespace m = editor_message;

// Field readers: nothing when the member is missing or has the wrong type.
std::optional<bool> get_bool(const json& object, const char* name) {
    const auto it = object.find(name);
    if (it == object.end() || !it->is_boolean()) return std::nullopt;
    return it->get<bool>();
}

// Any JSON number, integer or float, is read as a double, so {"value": 2} gives 2.0.
std::optional<double> get_number(const json& object, const char* name) {
    const auto it = object.find(name);
    if (it == object.end() || !it->is_number()) return std::nullopt;
    return it->get<double>();
}

// Accepts only whole numbers from 0 to 4294967295. nlohmann may hold an integer as unsigned or
// signed, so both branches check the range. A float such as 3.0, a negative such as -1, or
// 4294967296 all give nothing.
std::optional<std::uint32_t> get_u32(const json& object, const char* name) {
    const auto it = object.find(name);
    if (it == object.end()) return std::nullopt;
    if (it->is_number_unsigned()) {
        const auto value = it->get<std::uint64_t>();
        if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
        return static_cast<std::uint32_t>(value);
    }
    if (it->is_number_integer()) {
        const auto value = it->get<std::int64_t>();
        if (value < 0 || value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
        return static_cast<std::uint32_t>(value);
    }
    return std::nullopt;
}

std::optional<std::string> get_string(const json& object, const char* name) {
    const auto it = object.find(name);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

std::optional<BuiltinMessage> builtin(std::string_view type, const json& o) {
    if (type == "SetDisplayScale") {
        if (auto value = get_number(o, "value")) return m::SetDisplayScale{*value};
    } else if (type == "SetCursorLock") {
        const auto locked = get_bool(o, "locked");
        const bool has_hide = o.contains("hide");
        const auto hide = get_bool(o, "hide");
        // "hide" may be absent (then false), but if present it must be a boolean. {"locked":true}
        // gives hide=false, while {"locked":true,"hide":1} is rejected and ends as Other.
        if (locked && (!has_hide || hide)) return m::SetCursorLock{*locked, hide.value_or(false)};
    } else if (type == "SetKeyboardCapture") {
        if (auto active = get_bool(o, "active")) return m::SetKeyboardCapture{*active};
    } else if (type == "ForwardKeyPress") {
        auto down = get_bool(o, "down");
        auto key = get_u32(o, "virtual_key");
        auto code = get_string(o, "code");
        auto location = get_u32(o, "location");
        auto repeat = get_bool(o, "repeat");
        auto alt = get_bool(o, "alt_key");
        // All six fields are required; missing or mistyping any one leaves the message as Other.
        if (down && key && code && location && repeat && alt) {
            return m::ForwardKeyPress{*down, *key, std::move(*code), *location, *repeat, *alt};
        }
    } else if (type == "ErrorAcknowledged") {
        if (auto id = get_u32(o, "id")) return m::ErrorAcknowledged{*id};
    }
    return std::nullopt;
}

std::optional<StateMessage> state(std::string_view type, const json& o) {
    if (type == "RequestState") return m::RequestState{};
    if (type == "SetPropertyValue") {
        const auto id = get_u32(o, "id");
        const auto value = o.find("value");
        // "value" may be any JSON, null included; only its presence is checked.
        if (id && value != o.end()) return m::SetPropertyValue{*id, *value};
        return std::nullopt;
    }
    if (type == "SetParameterValue") {
        const auto id = get_u32(o, "id");
        const auto base = get_number(o, "base");
        if (id && base) return m::SetParameterValue{*id, *base};
        return std::nullopt;
    }
    // The four gesture messages share this one id read. Any other type, such as "Undo", returns
    // nothing here even when it carries a valid id, and falls through to the later matchers.
    const auto id = get_u32(o, "id");
    if (!id) return std::nullopt;
    if (type == "BeginParameterGesture") return m::BeginParameterGesture{*id};
    if (type == "EndParameterGesture") return m::EndParameterGesture{*id};
    if (type == "BeginPropertyGesture") return m::BeginPropertyGesture{*id};
    if (type == "EndPropertyGesture") return m::EndPropertyGesture{*id};
    return std::nullopt;
}

std::optional<UndoMessage> undo(std::string_view type) {
    if (type == "Undo") return m::Undo{};
    if (type == "Redo") return m::Redo{};
    return std::nullopt;
}

std::optional<PresetMessage> preset(std::string_view type, const json& o) {
    if (type == "LoadNextPreset") {
        if (auto forward = get_bool(o, "forward")) return m::LoadNextPreset{*forward};
    } else if (type == "OpenPresetFolder") {
        // Takes no fields, so any object with this type matches regardless of its other members.
        return m::OpenPresetFolder{};
    } else if (type == "OpenPresetSelection") {
        auto x = get_number(o, "x");
        auto y = get_number(o, "y");
        if (x && y) return m::OpenPresetSelection{*x, *y};
    } else if (type == "SavePreset") {
        return m::SavePreset{};
    }
    return std::nullopt;
}

EditorMessage match(json value) {
    // A non-object, such as an array or a bare number, becomes Other rather than an error.
    if (!value.is_object()) return m::Other{std::move(value)};
    const auto type = get_string(value, "type");
    // A missing or non-string "type" also ends as Other.
    if (!type) return m::Other{std::move(value)};
    if (auto message = builtin(*type, value)) return std::move(*message);
    if (auto message = state(*type, value)) return std::move(*message);
    // undo gets no object: its messages have no fields to read.
    if (auto message = undo(*type)) return *message;
    if (auto message = preset(*type, value)) return *message;
    return m::Other{std::move(value)};
}

} // namespace

Result<EditorMessage> decode_editor_message(std::string_view text) {
    auto parsed = nivora::json::parse_json(text);
    // Only text that is not JSON fails; every parsed value yields some message.
    if (!parsed) return Result<EditorMessage>::failure(parsed.error());
    return match(std::move(*parsed));
}

} // namespace nivora::shell
