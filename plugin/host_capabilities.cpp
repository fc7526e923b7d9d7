/*
 * Copies the host's identifying strings at init and matches its lower-cased name against a few
 * known hosts by substring, logging the result at debug level.
 */
#include "plugin/host_capabilities.h"

#include "framework/log/logger.h"

#include <string>

namespace nivora::plugin {
namespace {

// A null field stays nullopt, distinct from an empty string.
std::optional<std::string> copy(const char* text) {
    if (text == nullptr) return std::nullopt;
    return std::string(text);
}

} // namespace

std::string_view known_host_name(KnownHost host) {
    switch (host) {
    case KnownHost::Bitwig: return "Bitwig";
    case KnownHost::Reaper: return "Reaper";
    case KnownHost::Logic: return "Logic";
    case KnownHost::None: break;
    }
    return "none";
}

KnownHost match_host_alias(std::string_view lowercase_name) {
    // Example: "bitwig studio" contains "bitwig"; a name containing both "reaper" and "logic"
    // yields Reaper.
    if (lowercase_name.find("bitwig") != std::string_view::npos) return KnownHost::Bitwig;
    if (lowercase_name.find("reaper") != std::string_view::npos) return KnownHost::Reaper;
    if (lowercase_name.find("logic") != std::string_view::npos) return KnownHost::Logic;
    return KnownHost::None;
}

shell::HostInfo identify_host(const clap_host_t* host) {
    shell::HostInfo info;
    // With a null host every field stays unset and the name lowers to nothing, which matches None.
    if (host != nullptr) {
        info.name = copy(host->name);
        info.vendor = copy(host->vendor);
        info.url = copy(host->url);
        info.version = copy(host->version);
    }
    std::string lower = info.name.value_or("");
    // ASCII-only lower-casing; other bytes pass through unchanged.
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    const KnownHost known = match_host_alias(lower);
    // Checked first so the message is not built when debug logging is off.
    if (log::enabled(log::Level::Debug)) {
        log::write(log::Level::Debug, "vesk_plugin::host_capabilities",
                   "host alias match: lowercase_name=\"" + lower +
                       "\", known_host=" + std::string(known_host_name(known)));
    }
    return info;
}

} // namespace nivora::plugin
