/*
 * Fetches the plug-in's parameter list once, then resolves each setting in order: find the
 * parameter by name, let its text_to_value parse the text, and wrap the value in an event. The
 * first unknown name or unreadable text stops resolution with a message and no events.
 */
#include "tools/nivora_render/param_settings.h"

#include <cstring>
#include <optional>
#include <string_view>

namespace nivora::render {
namespace {

using Events = Result<std::vector<clap_event_param_value_t>>;

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Only ASCII A to Z are folded, so "LOW CUT" matches "Low Cut" but accented letters must
        // match exactly.
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

std::vector<clap_param_info_t> all_params(const clap_plugin_t& plugin, const clap_plugin_params_t& params) {
    std::vector<clap_param_info_t> infos;
    const std::uint32_t count = params.count(&plugin);
    for (std::uint32_t i = 0; i < count; ++i) {
        clap_param_info_t info{};
        // Entries whose get_info fails are left out. The last byte is forced to NUL so a name
        // filling the whole array still ends as a C string.
        if (params.get_info(&plugin, i, &info)) {
            info.name[CLAP_NAME_SIZE - 1] = '\0';
            infos.push_back(info);
        }
    }
    return infos;
}

std::string unknown_name_text(const std::string& name, const std::vector<clap_param_info_t>& infos) {
    std::string text = "unknown parameter \"" + name + "\" (known: ";
    for (std::size_t i = 0; i < infos.size(); ++i) {
        if (i > 0) text += ", ";
        text += infos[i].name;
    }
    return text + ")";
}

clap_event_param_value_t value_event(const clap_param_info_t& info, double value) {
    clap_event_param_value_t event{};
    event.header.size = sizeof event;
    event.header.time = 0;
    event.header.space_id = CLAP_CORE_EVENT_SPACE_ID;
    event.header.type = CLAP_EVENT_PARAM_VALUE;
    event.header.flags = 0;
    event.param_id = info.id;
    event.cookie = info.cookie;
    // -1 in note_id, port, channel and key makes the value apply to the whole parameter rather
    // than to one note or channel.
    event.note_id = -1;
    event.port_index = -1;
    event.channel = -1;
    event.key = -1;
    event.value = value;
    return event;
}

} // namespace

Events resolve_settings(const clap_plugin_t& plugin, std::span<const ParamSetting> settings) {
    std::vector<clap_event_param_value_t> events;
    // With nothing to set, the extension is never asked for, so a plug-in without parameters still
    // renders.
    if (settings.empty()) return events;
    const auto* params = static_cast<const clap_plugin_params_t*>(plugin.get_extension(&plugin, CLAP_EXT_PARAMS));
    if (params == nullptr) return Events::failure("cannot set \"" + settings.front().name + "\": the plug-in has no parameters");
    const std::vector<clap_param_info_t> infos = all_params(plugin, *params);

    for (const ParamSetting& setting : settings) {
        const clap_param_info_t* found = nullptr;
        for (const clap_param_info_t& info : infos) {
            // The search does not stop at a match, so if two parameters share a name the later one
            // is used.
            if (equal_ignoring_case(info.name, setting.name)) found = &info;
        }
        if (found == nullptr) return Events::failure(unknown_name_text(setting.name, infos));
        double value = 0.0;
        if (!params->text_to_value(&plugin, found->id, setting.text.c_str(), &value)) {
            return Events::failure("cannot read \"" + setting.text + "\" as a value of " + found->name);
        }
        events.push_back(value_event(*found, value));
    }
    return events;
}

} // namespace nivora::render
