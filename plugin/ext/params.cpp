// clap.params: the eleven parameters, their values and their texts.
#include "framework/log/logger.h"
#include "plugin/extension_table.h"
#include "plugin/instance_access.h"
#include "product/params/clap_text.h"
#include "product/params/param_table.h"
#include "product/params/value_text.h"
#include "shell/audio_thread/audio_processor.h"
#include "shell/main_thread/main_thread.h"
#include "shell/main_thread/tick.h"

#include <cstring>
#include <stdexcept>
#include <string>

namespace nivora::plugin {
namespace {

template <class T>
Checked<T> invalid_param_id() {
    return Checked<T>::failure(PluginError::invalid_parameter("Invalid param_id"));
}

uint32_t CLAP_ABI params_count(const clap_plugin_t* plugin) {
    return instance_call(plugin, Access::Ready, 0u, [&](PluginInstance&) -> Checked<uint32_t> {
        return static_cast<uint32_t>(product::param_count);
    });
}

bool CLAP_ABI params_get_info(const clap_plugin_t* plugin, uint32_t index, clap_param_info_t* info) {
    return instance_call(plugin, Access::Ready, false, [&](PluginInstance&) -> Checked<bool> {
        const product::ParamSpec* param_info = product::param_spec_at(index);
        if (param_info == nullptr) {
            // A host asking past count() is a bug we want to see loudly.
            throw std::out_of_range("get_parameter_info called with invalid param_index. " +
                                    std::to_string(index));
        }
        if (info == nullptr) return Checked<bool>::failure(PluginError::null_argument("clap_param_info"));
        std::memset(info, 0, sizeof *info);
        info->id = param_info->id;
        info->flags = product::param_flags;
        info->cookie = nullptr;
        std::memcpy(info->name, param_info->name.data(), param_info->name.size());
        info->min_value = param_info->min_value;
        info->max_value = param_info->max_value;
        info->default_value = param_info->default_value;
        return true;
    });
}

bool CLAP_ABI params_get_value(const clap_plugin_t* plugin, clap_id id, double* out) {
    return instance_call(plugin, Access::Ready, false, [&](PluginInstance& instance) -> Checked<bool> {
        if (id == CLAP_INVALID_ID) return invalid_param_id<bool>();
        // Values the audio thread handed back since the last tick would otherwise read stale.
        shell::take_over_audio_values(*instance.main_thread);
        const shell::FieldEnd* field = instance.main_thread->field_for_host(id);
        if (field == nullptr) return false;
        if (out == nullptr) return Checked<bool>::failure(PluginError::null_argument("double"));
        *out = field->base();
        return true;
    });
}

bool CLAP_ABI params_value_to_text(const clap_plugin_t* plugin, clap_id id, double value, char* buffer,
                                   uint32_t capacity) {
    return instance_call(plugin, Access::Ready, false, [&](PluginInstance&) -> Checked<bool> {
        if (id == CLAP_INVALID_ID) return invalid_param_id<bool>();
        // -0.0 is the value 0: its text must not read "-0".
        const auto text = product::format_value(id, value == 0.0 ? 0.0 : value);
        if (!text) throw std::invalid_argument("Invalid parameter id: " + std::to_string(id));
        return product::copy_to_buffer(*text, buffer, capacity);
    });
}

bool CLAP_ABI params_text_to_value(const clap_plugin_t* plugin, clap_id id, const char* text, double* out) {
    return instance_call(plugin, Access::Ready, false, [&](PluginInstance&) -> Checked<bool> {
        if (id == CLAP_INVALID_ID) return invalid_param_id<bool>();
        if (!product::is_known_param(id)) return false;
        const auto value = product::parse_value(id, product::decode_utf8_lossy(text));
        if (!value) return false;
        if (out == nullptr) return Checked<bool>::failure(PluginError::null_argument("double"));
        *out = *value;
        return true;
    });
}

void CLAP_ABI params_flush(const clap_plugin_t* plugin, const clap_input_events_t* in,
                           const clap_output_events_t* out) {
    instance_call_void(plugin, Access::Ready, [&](PluginInstance& instance) -> Checked<Unit> {
        if (instance.active) {
            // Active: the audio side takes the host's events (never at the same time as process).
            instance.audio_processor->flush(in, out);
            return Unit{};
        }
        // Inactive: the main-thread tick takes the host's events. Only this form is surely on
        // the main thread, so only it prints the audio thread's queued warnings.
        log::drain_realtime();
        shell::inactive_flush_tick(*instance.main_thread, in, out);
        return Unit{};
    });
}

const clap_plugin_params_t params_table = {params_count,         params_get_info,      params_get_value,
                                           params_value_to_text, params_text_to_value, params_flush};

} // namespace

const clap_plugin_params_t& params_extension() { return params_table; }

} // namespace nivora::plugin
