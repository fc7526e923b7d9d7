/*
 * Checks that decode_editor_message sorts JSON texts from the web view into five groups or rejects
 * them, and that decoded messages keep their field values. A helper maps the decoded variant's
 * index to a group name, so the table test relies on the alternatives being ordered builtin,
 * state, undo, preset, other. Only text that does not parse as JSON is an error. Valid JSON with
 * an unknown type, a missing or wrongly typed field, or a value that is not an object decodes into
 * the "other" group.
 */
#include "shell/main_thread/editor_message.h"

#include <gtest/gtest.h>

using namespace nivora::shell;
namespace m = editor_message;

namespace {

// The group a text decodes into: "builtin", "state", "undo", "preset", "other" or "error".
std::string group_of(const std::string& text) {
    const auto decoded = decode_editor_message(text);
    if (!decoded.ok()) return "error";
    // The order must match the variant's alternatives, because index() picks the entry: for
    // example, index 1 gives "state".
    static const char* names[] = {"builtin", "state", "undo", "preset", "other"};
    return names[decoded.value().index()];
}

} // namespace

TEST(EditorMessage, DecodesIntoTheFourGroupsOrOther) {
    struct Case {
        const char* text;
        const char* group;
    };
    // The cases show strict field checks. "hide" may be absent but may not be a number, "alt_key"
    // is required, ids must be non-negative integers that fit in 32 bits (-1 and 4294967296 fall
    // to "other"), and extra keys such as "extra" on Redo are ignored.
    const Case cases[] = {
        {R"({"type":"SetDisplayScale","value":12})", "builtin"},
        {R"({"type":"SetCursorLock","locked":true,"hide":false})", "builtin"},
        {R"({"type":"SetCursorLock","locked":true})", "builtin"},
        {R"({"type":"SetCursorLock","locked":true,"hide":1})", "other"},
        {R"({"type":"SetKeyboardCapture","active":false})", "builtin"},
        {R"({"type":"ForwardKeyPress","down":true,"virtual_key":65,"code":"KeyA","location":0,"repeat":false,"alt_key":false})",
         "builtin"},
        {R"({"type":"ForwardKeyPress","down":true,"virtual_key":65,"code":"KeyA","location":0,"repeat":false})",
         "other"},
        {R"({"type":"ErrorAcknowledged","id":3})", "builtin"},
        {R"({"type":"RequestState"})", "state"},
        {R"({"type":"BeginParameterGesture","id":13294})", "state"},
        {R"({"type":"EndParameterGesture","id":-1})", "other"},
        {R"({"type":"EndParameterGesture","id":4294967296})", "other"},
        {R"({"type":"SetParameterValue","id":3,"base":12.5})", "state"},
        {R"({"type":"SetParameterValue","id":3})", "other"},
        {R"({"type":"SetParameterValue","id":3,"base":"12.5"})", "other"},
        {R"({"type":"SetParameterValue","id":3.5,"base":1})", "other"},
        {R"({"type":"SetPropertyValue","id":1,"value":{"any":[1]}})", "state"},
        {R"({"type":"Undo"})", "undo"},
        {R"({"type":"Redo","extra":1})", "undo"},
        {R"({"type":"LoadNextPreset","forward":false})", "preset"},
        {R"({"type":"OpenPresetFolder"})", "preset"},
        {R"({"type":"OpenPresetSelection","x":10,"y":20.5})", "preset"},
        {R"({"type":"SavePreset"})", "preset"},
        {R"({"type":"Nope"})", "other"},
        {R"({"kind":"Undo"})", "other"},
        {R"("Undo")", "other"},
        {R"(null)", "other"},
        {R"({"type":)", "error"},
        {"", "error"},
    };
    // The streamed text names the failing case in the assertion output.
    for (const auto& c : cases)
        EXPECT_EQ(group_of(c.text), c.group) << c.text;
}

TEST(EditorMessage, CarriesItsFields) {
    auto set = decode_editor_message(R"({"type":"SetParameterValue","id":3,"base":12.5})");
    // The nested std::get calls throw bad_variant_access if either the group or the message type
    // differs, which fails the test.
    const auto& value = std::get<m::SetParameterValue>(std::get<StateMessage>(*set));
    EXPECT_EQ(value.id, 3u);
    EXPECT_EQ(value.base, 12.5);

    // Each field gets a distinct value, so two swapped field mappings would show up as a mismatch.
    auto key = decode_editor_message(
        R"({"type":"ForwardKeyPress","down":false,"virtual_key":13,"code":"Enter","location":3,"repeat":true,"alt_key":true})");
    const auto& press = std::get<m::ForwardKeyPress>(std::get<BuiltinMessage>(*key));
    EXPECT_EQ(press.virtual_key, 13u);
    EXPECT_EQ(press.code, "Enter");
    EXPECT_EQ(press.location, 3u);
    EXPECT_TRUE(press.repeat && press.alt_key && !press.down);

    auto previous = decode_editor_message(R"({"type":"LoadNextPreset","forward":false})");
    EXPECT_FALSE(std::get<m::LoadNextPreset>(std::get<PresetMessage>(*previous)).forward);
}
