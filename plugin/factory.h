// The plug-in factory: one plug-in, "Nivora".
#pragma once

#include <clap/all.h>

namespace nivora::plugin {

const clap_plugin_factory_t& plugin_factory();

} // namespace nivora::plugin
