// clap.tail: how long the reverb rings on after the input stops. The host may ask from its
// main thread or its audio thread: the answer is one atomic, kept current by whichever thread
// owns it (shell/util/tail_answer.h), so asking never locks or allocates.
#include "plugin/extension_table.h"
#include "plugin/instance_access.h"
#include "shell/main_thread/main_thread.h"

namespace nivora::plugin {
namespace {

uint32_t CLAP_ABI tail_get(const clap_plugin_t* plugin) {
    return instance_call(plugin, Access::Ready, 0u,
                         [&](PluginInstance& instance) -> Checked<uint32_t> {
                             // The main-thread half and its answer exist from init to destroy.
                             return instance.main_thread->tail->load();
                         });
}

const clap_plugin_tail_t tail_table = {tail_get};

} // namespace

const clap_plugin_tail_t& tail_extension() {
    return tail_table;
}

} // namespace nivora::plugin
