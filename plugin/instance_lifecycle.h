// The ordered steps that build and take apart an instance's two halves.
#pragma once

#include "plugin/instance_access.h"

#include <memory>

namespace nivora::plugin {

// [main thread] Init steps I1 to I13. The instance is in Initialising while this runs.
Checked<std::unique_ptr<shell::MainThread>> build_main_thread(PluginInstance& instance);

// [main thread] Activate steps A1 to A7; on failure the main-thread side is inactive again.
Checked<Unit> activate_instance(PluginInstance& instance, double sample_rate, uint32_t max_frames);

// [main thread] Deactivate steps D1 to D5.
void deactivate_instance(PluginInstance& instance);

} // namespace nivora::plugin
