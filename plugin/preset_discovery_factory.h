// The preset discovery factory: one provider, "Nivora presets", for a host's preset browser.
#pragma once

#include <clap/all.h>

namespace nivora::plugin {

// Both the current id and the earlier one hosts may still ask for.
bool is_preset_discovery_factory_id(const char* factory_id);

const clap_preset_discovery_factory_t& preset_discovery_factory();

} // namespace nivora::plugin
