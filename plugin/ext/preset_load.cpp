// clap.preset-load/2: the host's preset browser loads a file its discovery listed. The load
// runs inside from_location, so the host hears `loaded` or `on_error` before the call returns
// and the answer agrees with the return value; a state save or value query right after it sees
// the preset.
#include "framework/log/logger.h"
#include "plugin/extension_table.h"
#include "plugin/instance_access.h"
#include "shell/host/host_extensions.h"
#include "shell/main_thread/main_thread.h"
#include "shell/presets/host_preset_load.h"
#include "shell/presets/preset_location.h"

#include <string>

namespace nivora::plugin {
namespace {

// Asks the host for its preset-load answer table under the final id, then the compat id; null when
// the host offers neither, and then failures are only logged and a success goes unannounced.
const clap_host_preset_load_t* host_preset_load(const clap_host_t* host) {
    for (const char* id : {CLAP_EXT_PRESET_LOAD, CLAP_EXT_PRESET_LOAD_COMPAT}) {
        if (const void* table = shell::query_host_extension(host, id))
            return static_cast<const clap_host_preset_load_t*>(table);
    }
    return nullptr;
}

// Once the instance passes its checks, every path answers the host exactly once, through on_error
// or loaded, and the return value matches that answer: false after on_error, true after loaded.
bool CLAP_ABI from_location(const clap_plugin_t* plugin, uint32_t location_kind,
                            const char* location, const char* load_key) {
    return instance_call(
        plugin, Access::Ready, false, [&](PluginInstance& instance) -> Checked<bool> {
            const clap_host_t* host = instance.host();
            const clap_host_preset_load_t* answer = host_preset_load(host);
            // Logs and answers in one place; the message lives in a local string because on_error
            // receives a C pointer into it, valid only during that call.
            const auto report_failure = [&](const shell::PresetFileError& error) {
                const std::string text = shell::plain_text(error.message);
                log::write(log::Level::Error, "vesk_plugin::plugin",
                           "Host preset load failed: " + text);
                if (answer != nullptr && answer->on_error != nullptr) {
                    answer->on_error(host, location_kind, location, load_key, error.os_error,
                                     text.c_str());
                }
            };
            // Any kind other than a file is answered with an error naming its number and returned
            // as a plain false, so no second PluginError report follows.
            if (location_kind != CLAP_PRESET_DISCOVERY_LOCATION_FILE) {
                report_failure({"Preset location kind " + std::to_string(location_kind) +
                                " is not supported: Nivora loads presets from files only"});
                return false;
            }
            // Here the error is both answered to the host and returned, so instance_call also
            // reports it through the plug-in's own error path; the host still gets false.
            if (location == nullptr) {
                PluginError error = PluginError::null_argument("location");
                report_failure({error.text()});
                return Checked<bool>::failure(std::move(error));
            }
            // A panic inside the load is still answered, once.
            auto loaded = catch_at_boundary(
                Result<Unit, shell::PresetFileError>::failure({PluginError::panicked().text()}),
                [&] {
                    return shell::load_preset_for_host(*instance.main_thread,
                                                       shell::path_from_location(location));
                },
                [&] { report_panic(plugin); });
            // loaded holds either the load's own PresetFileError or, after a panic, the fallback
            // carrying the panicked text, so one report covers both.
            if (!loaded) {
                report_failure(loaded.error());
                return false;
            }
            if (answer != nullptr && answer->loaded != nullptr)
                answer->loaded(host, location_kind, location, load_key);
            return true;
        });
}

const clap_plugin_preset_load_t preset_load_table = {from_location};

} // namespace

const clap_plugin_preset_load_t& preset_load_extension() {
    return preset_load_table;
}

} // namespace nivora::plugin
