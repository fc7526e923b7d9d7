// Which plug-in file to load.
#pragma once

#include "framework/result.h"

#include <optional>
#include <string>
#include <vector>

namespace nivora::render {

// The plug-in built beside this tool, then the user's installed one (~/.clap/nivora.clap).
std::vector<std::string> default_plugin_paths();

// The given path, made explicit so dlopen never searches the library path for it; without
// one, the first default that exists.
Result<std::string> choose_plugin_path(const std::optional<std::string>& given);

} // namespace nivora::render
