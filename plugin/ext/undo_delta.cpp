// clap.undo_delta/4: the host undoes and redoes the plug-in's changes with the deltas it was
// given. The callbacks only check and queue; the next main-thread tick applies them.
#include "shell/undo/undo_delta.h"

#include "framework/log/logger.h"
#include "framework/state/domain_names.h"
#include "plugin/extension_table.h"
#include "plugin/instance_access.h"
#include "shell/main_thread/main_thread.h"
#include "shell/undo/undo_log.h"
#include "shell/undo/undo_module.h"

#include <cstdint>

namespace nivora::plugin {
namespace {

void CLAP_ABI get_delta_properties(const clap_plugin_t* plugin,
                                   clap_undo_delta_properties_t* properties) {
    instance_call_void(plugin, Access::Ready, [&](PluginInstance& instance) -> Checked<Unit> {
        if (properties == nullptr) {
            return Checked<Unit>::failure(PluginError::null_argument("clap_undo_delta_properties"));
        }
        properties->has_delta = shell::host_undo_queue(*instance.main_thread) != nullptr;
        properties->are_deltas_persistent = true;
        properties->format_version = shell::undo_delta_format_version;
        return Unit{};
    });
}

bool CLAP_ABI can_use_delta_format_version(const clap_plugin_t* plugin, clap_id format_version) {
    return instance_call(plugin, Access::Ready, false,
                         [&](PluginInstance& instance) -> Checked<bool> {
                             return format_version == shell::undo_delta_format_version &&
                                    shell::host_undo_queue(*instance.main_thread) != nullptr;
                         });
}

// Parameter values belong to the host: it undoes them with its own parameter events, and the
// deltas this plug-in hands out never carry them. A Fields snapshot in a delta (a foreign or
// altered one) would change values behind the host's back, so such a delta is refused.
bool carries_fields(const shell::UndoDelta& delta) {
    for (const state::UndoStepRecord* record : {&delta.undo, &delta.redo}) {
        for (const state::DomainSnapshot& domain : record->domains) {
            if (domain.name == state::fields_domain_name) return true;
        }
    }
    return false;
}

// [main thread] The format version is not looked at: the delta carries its own.
bool queue_request(const clap_plugin_t* plugin, const void* delta, size_t delta_size, bool redo) {
    return instance_call(plugin, Access::Ready, false,
                         [&](PluginInstance& instance) -> Checked<bool> {
                             if (delta == nullptr && delta_size != 0)
                                 return Checked<bool>::failure(PluginError::null_argument("delta"));
                             shell::MainThread& main = *instance.main_thread;
                             shell::HostUndoQueue* queue = shell::host_undo_queue(main);
                             if (queue == nullptr) return false;
                             const auto* first = static_cast<const std::uint8_t*>(delta);
                             state::Bytes bytes(first, first + delta_size);
                             // Answered truthfully: a delta that does not decode is refused here.
                             const auto decoded = shell::decode_undo_delta(bytes);
                             if (!decoded) {
                                 log::write(log::Level::Error, "vesk_plugin::shell::undo",
                                            "Failed to decode host undo delta blob");
                                 return false;
                             }
                             if (carries_fields(*decoded)) {
                                 log::write(log::Level::Error, "vesk_plugin::shell::undo",
                                            "Refused host undo delta carrying parameter values");
                                 return false;
                             }
                             queue->push({redo, std::move(bytes)});
                             if (main.host != nullptr && main.host->request_callback != nullptr)
                                 main.host->request_callback(main.host);
                             return true;
                         });
}

bool CLAP_ABI undo(const clap_plugin_t* plugin, clap_id /*format_version*/, const void* delta,
                   size_t delta_size) {
    return queue_request(plugin, delta, delta_size, false);
}

bool CLAP_ABI redo(const clap_plugin_t* plugin, clap_id /*format_version*/, const void* delta,
                   size_t delta_size) {
    return queue_request(plugin, delta, delta_size, true);
}

const clap_plugin_undo_delta_t undo_delta_table = {get_delta_properties,
                                                   can_use_delta_format_version, undo, redo};

} // namespace

const clap_plugin_undo_delta_t& undo_delta_extension() {
    return undo_delta_table;
}

} // namespace nivora::plugin
