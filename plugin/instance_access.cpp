/*
 * Turns a clap_plugin pointer into its PluginInstance and admits the call only in a lifecycle
 * state the access mode allows, with a distinct PluginError for each refusal.
 */
#include "plugin/instance_access.h"

namespace nivora::plugin {

Checked<PluginInstance*> check_instance(const clap_plugin_t* plugin, Access access) {
    using R = Checked<PluginInstance*>;
    if (plugin == nullptr) return R::failure(PluginError::null_plugin());
    auto* instance = static_cast<PluginInstance*>(plugin->plugin_data);
    if (instance == nullptr) return R::failure(PluginError::destroyed_instance());
    // The acquire load pairs with init's release stores, so a Ready instance's main_thread is seen
    // set.
    switch (instance->lifecycle.load(std::memory_order_acquire)) {
    case Lifecycle::Ready: return instance;
    case Lifecycle::Created: return R::failure(PluginError::not_initialised());
    case Lifecycle::Initialising:
        if (access == Access::ReadyOrInitialising) return instance;
        return R::failure(PluginError::during_init());
    case Lifecycle::InitFailed: return R::failure(PluginError::init_failed_earlier());
    case Lifecycle::Destroyed: return R::failure(PluginError::being_destroyed());
    }
    // Reached only by a value outside the enum, which is reported as a panic.
    return R::failure(PluginError::panicked());
}

} // namespace nivora::plugin
