/*
 * Assembles the JavaScript texts the web view runs: the constants and initial events set before
 * the document starts, and one dispatchEvent call for each later event. Outside strings are
 * written as JSON string literals through append_string_literal. Event details are inserted as
 * given, since they are already JSON texts.
 */
#include "shell/gui/web_view_scripts.h"

#include "framework/json/json_writer.h"

namespace nivora::shell::gui {
namespace {

std::string literal(std::string_view text) {
    std::string out;
    json::append_string_literal(out, text);
    return out;
}

// Event names are our own identifiers; anything else is quoted as JSON rather than trusted.
std::string quoted_name(std::string_view name) {
    // A name made only of letters, digits and underscores goes in single quotes as it is, so
    // VeskPlugin__Visibility becomes 'VeskPlugin__Visibility'. An empty name, or one with any
    // other character, goes through literal.
    const bool plain =
        !name.empty() &&
        name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                               "abcdefghijklmnopqrstuvwxyz0123456789_") == std::string_view::npos;
    return plain ? "'" + std::string(name) + "'" : literal(name);
}

} // namespace

std::string initial_state_script(const std::vector<EditorEvent>& events) {
    std::string array = "[";
    for (std::size_t i = 0; i < events.size(); ++i) {
        if (i > 0) array += ",";
        array += "{\"name\":" + literal(events[i].name);
        if (events[i].detail) array += ",\"detail\":" + *events[i].detail;
        array += "}";
    }
    array += "]";
    return "window.VeskPlugin__InitialState = " + array + ";";
}

std::string custom_protocol_url_script(std::string_view example_protocol,
                                       std::string_view example_url) {
    // The address is the protocol name with a fixed text before and after it.
    std::string expression = "protocol";
    const auto at = example_url.find(example_protocol);
    if (at == std::string_view::npos) {
        expression = literal(example_url);
    } else {
        const std::string_view before = example_url.substr(0, at);
        const std::string_view after = example_url.substr(at + example_protocol.size());
        if (!before.empty()) expression = literal(before) + " + " + expression;
        if (!after.empty()) expression += " + " + literal(after);
    }
    return "function VeskPlugin__customProtocolUrl(protocol) { return " + expression + "; }";
}

std::string host_undo_script(bool host_has_undo) {
    return std::string("const VeskPlugin__HasHostUndoExtension = ") +
           (host_has_undo ? "true" : "false");
}

std::string key_forwarding_script() {
    return "const VeskPlugin__KeyPressForwardingEnabled = true";
}

std::string build_info_script(const BuildInfo& info) {
    const std::pair<const char*, std::string_view> constants[] = {
        {"VeskPlugin__Info__Version", info.version},
        {"VeskPlugin__Info__BuildDate", info.build_date},
        {"VeskPlugin__Info__BuildProfile", info.build_profile},
        {"VeskPlugin__Info__BuildTarget", info.build_target},
        {"VeskPlugin__Info__PluginFormat", info.plugin_format},
    };
    std::string script;
    // Each value is quoted as JSON and each declaration ends with a semicolon, so the five run as
    // one script.
    for (const auto& [name, value] : constants)
        script += "const " + std::string(name) + " = " + literal(value) + ";";
    return script;
}

std::vector<std::string> init_scripts(const InitScriptInputs& inputs) {
    std::vector<std::string> scripts;
    // The scripts are pushed in a fixed order with the initial state first; a missing info falls
    // back to build_info().
    scripts.push_back(initial_state_script(inputs.initial_events));
    scripts.emplace_back(inputs.send_script);
    scripts.push_back(
        custom_protocol_url_script(inputs.custom_protocol, inputs.custom_protocol_url));
    scripts.push_back(host_undo_script(inputs.host_has_undo));
    scripts.push_back(key_forwarding_script());
    scripts.push_back(build_info_script(inputs.info != nullptr ? *inputs.info : build_info()));
    return scripts;
}

std::string dispatch_event_script(const EditorEvent& event) {
    std::string script = "window.dispatchEvent(new CustomEvent(" + quoted_name(event.name);
    if (event.detail) script += ", {\"detail\":" + *event.detail + "}";
    script += "))";
    return script;
}

} // namespace nivora::shell::gui
