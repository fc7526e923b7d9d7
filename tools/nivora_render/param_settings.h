// Turns --set NAME=TEXT into parameter value events, asking the plug-in itself: its
// clap.params names the parameters and parses the texts.
#pragma once

#include "framework/result.h"
#include "tools/nivora_render/cli_options.h"

#include <clap/all.h>

#include <span>
#include <vector>

namespace nivora::render {

// Events at time 0, in the order given (a later setting of the same parameter wins). Names
// compare without regard to ASCII letter case.
Result<std::vector<clap_event_param_value_t>> resolve_settings(const clap_plugin_t& plugin,
                                                               std::span<const ParamSetting> settings);

} // namespace nivora::render
