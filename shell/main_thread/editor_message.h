// Messages from the editor document: JSON objects whose "type" names the message, decoded into
// four groups (builtin, state, undo, preset) plus "other" for any JSON that matches none.
#pragma once

#include "framework/result.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <variant>

namespace nivora::shell {

namespace editor_message {

// Builtin: handled by the editor host.
struct SetDisplayScale {
    double value = 0.0;
};
struct SetCursorLock {
    bool locked = false;
    bool hide = false; // optional in the message, false when absent
};
struct SetKeyboardCapture {
    bool active = false;
};
struct ForwardKeyPress {
    bool down = false;
    std::uint32_t virtual_key = 0;
    std::string code;
    std::uint32_t location = 0;
    bool repeat = false;
    bool alt_key = false;
};
struct ErrorAcknowledged {
    std::uint32_t id = 0;
};

// State: handled by the tick.
struct RequestState {};
struct BeginParameterGesture {
    std::uint32_t id = 0;
};
struct EndParameterGesture {
    std::uint32_t id = 0;
};
struct SetParameterValue {
    std::uint32_t id = 0;
    double base = 0.0;
};
struct BeginPropertyGesture {
    std::uint32_t id = 0;
};
struct EndPropertyGesture {
    std::uint32_t id = 0;
};
struct SetPropertyValue {
    std::uint32_t id = 0;
    nlohmann::json value;
};

// Undo.
struct Undo {};
struct Redo {};

// Presets.
struct LoadNextPreset {
    bool forward = true;
};
struct OpenPresetFolder {};
struct OpenPresetSelection {
    double x = 0.0;
    double y = 0.0;
};
struct SavePreset {};

// Any JSON value that is none of the above.
struct Other {
    nlohmann::json value;
};

} // namespace editor_message

using BuiltinMessage =
    std::variant<editor_message::SetDisplayScale, editor_message::SetCursorLock,
                 editor_message::SetKeyboardCapture, editor_message::ForwardKeyPress,
                 editor_message::ErrorAcknowledged>;
using StateMessage =
    std::variant<editor_message::RequestState, editor_message::BeginParameterGesture,
                 editor_message::EndParameterGesture, editor_message::SetParameterValue,
                 editor_message::BeginPropertyGesture, editor_message::EndPropertyGesture,
                 editor_message::SetPropertyValue>;
using UndoMessage = std::variant<editor_message::Undo, editor_message::Redo>;
using PresetMessage = std::variant<editor_message::LoadNextPreset, editor_message::OpenPresetFolder,
                                   editor_message::OpenPresetSelection, editor_message::SavePreset>;

using EditorMessage =
    std::variant<BuiltinMessage, StateMessage, UndoMessage, PresetMessage, editor_message::Other>;

// Parses one text. A text that is not JSON fails with the parser's error; a JSON value is
// matched against builtin, state, undo and preset messages in that order (a known "type" with a
// missing or mistyped field, an unknown "type" or a non-object becomes Other). Extra members
// are tolerated.
Result<EditorMessage> decode_editor_message(std::string_view text);

} // namespace nivora::shell
