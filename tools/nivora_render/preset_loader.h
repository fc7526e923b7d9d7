// Applies a preset file (a state blob) through the plug-in's clap.state extension.
#pragma once

#include "framework/result.h"

#include <clap/all.h>

#include <string>

namespace nivora::render {

Result<Unit> load_preset(const clap_plugin_t& plugin, const std::string& path);

} // namespace nivora::render
