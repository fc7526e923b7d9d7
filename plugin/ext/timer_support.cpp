// clap.timer-support: the host's timer keeps the editor's web view running.
#include "framework/log/logger.h"
#include "plugin/extension_table.h"
#include "plugin/instance_access.h"
#include "shell/gui/clap_gui.h"
#include "shell/main_thread/main_thread.h"
#include "shell/main_thread/tick.h"

namespace nivora::plugin {
namespace {

void CLAP_ABI timer_on_timer(const clap_plugin_t* plugin, clap_id timer_id) {
    instance_call_void(plugin, Access::Ready, [&](PluginInstance& instance) -> Checked<Unit> {
        log::drain_realtime(); // the audio thread's warnings, also in hosts slow to call back
        if (shell::gui::on_timer(*instance.main_thread, timer_id))
            shell::timer_tick(*instance.main_thread);
        return Unit{};
    });
}

constexpr clap_plugin_timer_support_t timer_support_table = {timer_on_timer};

} // namespace

const clap_plugin_timer_support_t& timer_support_extension() {
    return timer_support_table;
}

} // namespace nivora::plugin
