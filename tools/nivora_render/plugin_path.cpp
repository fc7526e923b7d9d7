/*
 * Picks the plug-in file: the explicit --plugin path, else the first readable default candidate.
 */
#include "tools/nivora_render/plugin_path.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace nivora::render {
namespace {

// Uses HOME when set and non-empty, else the password database; when both fail it returns empty
// and the installed-plug-in candidate is dropped.
std::string home_folder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr) return entry->pw_dir;
    return {};
}

bool is_readable_file(const std::string& path) { return ::access(path.c_str(), R_OK) == 0; }

} // namespace

std::vector<std::string> default_plugin_paths() {
    std::vector<std::string> paths{NIVORA_RENDER_BUILT_PLUGIN};
    if (const std::string home = home_folder(); !home.empty()) paths.push_back(home + "/.clap/nivora.clap");
    return paths;
}

Result<std::string> choose_plugin_path(const std::optional<std::string>& given) {
    // A bare name gains "./", so "nivora.clap" becomes "./nivora.clap" while "lib/n.clap" is kept.
    // A given path is not checked here; loading reports a bad one.
    if (given) return given->find('/') == std::string::npos ? "./" + *given : *given;
    const std::vector<std::string> candidates = default_plugin_paths();
    for (const std::string& path : candidates) {
        if (is_readable_file(path)) return path;
    }
    std::string tried;
    // Quotes every candidate and joins them with " or ", e.g. "A" or "B" for two.
    for (const std::string& path : candidates) tried += (tried.empty() ? "\"" : " or \"") + path + "\"";
    return Result<std::string>::failure("no plug-in found at " + tried + "; name one with --plugin PATH");
}

} // namespace nivora::render
