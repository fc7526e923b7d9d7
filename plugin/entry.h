// The three entry functions behind clap_entry, with the process-wide entry state.
#pragma once

#include <clap/all.h>

namespace nivora::plugin {

// [any thread] Serialised by the entry lock.
bool entry_init(const char* plugin_path) noexcept;
void entry_deinit() noexcept;
const void* entry_get_factory(const char* factory_id) noexcept;

// The descriptor while the entry is initialised, else null. Read by the factory functions.
const clap_plugin_descriptor_t* current_descriptor() noexcept;

} // namespace nivora::plugin
