// The library's only exported symbol.
#include "plugin/entry.h"

#include <clap/all.h>

namespace {

// Each wrapper hands its call to the nivora::plugin function of the same name, giving it the CLAP
// calling convention the entry table expects.
bool CLAP_ABI entry_init(const char* plugin_path) { return nivora::plugin::entry_init(plugin_path); }
void CLAP_ABI entry_deinit() { nivora::plugin::entry_deinit(); }
const void* CLAP_ABI entry_get_factory(const char* id) { return nivora::plugin::entry_get_factory(id); }

} // namespace

// Field order is the struct's own: version, init, deinit, get_factory.
extern "C" CLAP_EXPORT const clap_plugin_entry_t clap_entry = {
    CLAP_VERSION_INIT,
    entry_init,
    entry_deinit,
    entry_get_factory,
};
