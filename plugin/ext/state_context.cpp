// clap.state-context/2: the host's save and load by context, through clap.state's own path.
// A preset save writes exactly what a preset file holds (the "Fields" domain alone); duplicating
// an instance or saving a project writes what clap.state writes. A load takes either kind of
// blob; in the preset context it applies only the blob's Fields, so that loading a project blob
// as a preset equals loading that project's preset save.
#include "plugin/extension_table.h"
#include "plugin/instance_access.h"
#include "shell/main_thread/main_thread.h"
#include "shell/state/host_state.h"

#include <optional>
#include <string>

namespace nivora::plugin {
namespace {

std::optional<shell::StateScope> scope_of(uint32_t context_type) {
    switch (context_type) {
    case CLAP_STATE_CONTEXT_FOR_PRESET:
        return shell::StateScope::Preset;
    case CLAP_STATE_CONTEXT_FOR_DUPLICATE:
    case CLAP_STATE_CONTEXT_FOR_PROJECT:
        return shell::StateScope::Everything;
    default:
        return std::nullopt;
    }
}

PluginError unknown_context(uint32_t context_type) {
    return PluginError::invalid_parameter("context_type " + std::to_string(context_type));
}

bool CLAP_ABI state_context_save(const clap_plugin_t* plugin, const clap_ostream_t* stream,
                                 uint32_t context_type) {
    return instance_call(
        plugin, Access::Ready, false, [&](PluginInstance& instance) -> Checked<bool> {
            if (stream == nullptr)
                return Checked<bool>::failure(PluginError::null_argument("clap_ostream"));
            const auto scope = scope_of(context_type);
            if (!scope) return Checked<bool>::failure(unknown_context(context_type));
            auto saved = shell::save_host_state(*instance.main_thread, *stream, *scope);
            if (!saved) return Checked<bool>::failure(PluginError::own(saved.error()));
            return true;
        });
}

bool CLAP_ABI state_context_load(const clap_plugin_t* plugin, const clap_istream_t* stream,
                                 uint32_t context_type) {
    return instance_call(
        plugin, Access::Ready, false, [&](PluginInstance& instance) -> Checked<bool> {
            if (stream == nullptr)
                return Checked<bool>::failure(PluginError::null_argument("clap_istream"));
            const auto scope = scope_of(context_type);
            if (!scope) return Checked<bool>::failure(unknown_context(context_type));
            auto loaded = shell::load_host_state(*instance.main_thread, *stream, *scope);
            if (!loaded) return Checked<bool>::failure(PluginError::own(loaded.error()));
            return true;
        });
}

const clap_plugin_state_context_t state_context_table = {state_context_save, state_context_load};

} // namespace

const clap_plugin_state_context_t& state_context_extension() {
    return state_context_table;
}

} // namespace nivora::plugin
