// clap.state: the host's project save and load.
#include "plugin/extension_table.h"
#include "plugin/instance_access.h"
#include "shell/main_thread/main_thread.h"
#include "shell/state/host_state.h"

namespace nivora::plugin {
namespace {

// A null stream or a failed save becomes a reported PluginError and the host gets false; success
// is a plain true.
bool CLAP_ABI state_save(const clap_plugin_t* plugin, const clap_ostream_t* stream) {
    return instance_call(
        plugin, Access::Ready, false, [&](PluginInstance& instance) -> Checked<bool> {
            if (stream == nullptr)
                return Checked<bool>::failure(PluginError::null_argument("clap_ostream"));
            // The two-argument form, without a StateScope, is the one clap.state uses.
            auto saved = shell::save_host_state(*instance.main_thread, *stream);
            if (!saved) return Checked<bool>::failure(PluginError::own(saved.error()));
            return true;
        });
}

// Same shape as state_save: the stream is checked, then load_host_state runs on the main-thread
// half and any error is passed up as the plug-in's own.
bool CLAP_ABI state_load(const clap_plugin_t* plugin, const clap_istream_t* stream) {
    return instance_call(
        plugin, Access::Ready, false, [&](PluginInstance& instance) -> Checked<bool> {
            if (stream == nullptr)
                return Checked<bool>::failure(PluginError::null_argument("clap_istream"));
            auto loaded = shell::load_host_state(*instance.main_thread, *stream);
            if (!loaded) return Checked<bool>::failure(PluginError::own(loaded.error()));
            return true;
        });
}

// Field order follows clap_plugin_state_t: save, then load.
const clap_plugin_state_t state_table = {state_save, state_load};

} // namespace

const clap_plugin_state_t& state_extension() {
    return state_table;
}

} // namespace nivora::plugin
