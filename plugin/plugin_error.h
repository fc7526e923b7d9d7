// What a refused or failed callback reports, with the host-log severity it is sent with.
#pragma once

#include <clap/all.h>

#include <string>
#include <string_view>

namespace nivora::plugin {

struct PluginError {
    std::string text;
    clap_log_severity severity = CLAP_LOG_HOST_MISBEHAVING;

    static PluginError host(std::string text) { return {std::move(text), CLAP_LOG_HOST_MISBEHAVING}; }
    static PluginError own(std::string text) { return {std::move(text), CLAP_LOG_ERROR}; }
    static PluginError panicked() { return {"Plugin panicked", CLAP_LOG_PLUGIN_MISBEHAVING}; }

    static PluginError null_plugin() { return host("Plugin method was called with null clap_plugin pointer"); }
    static PluginError destroyed_instance() {
        return host("Plugin instance was already destroyed (clap_plugin.plugin_data pointer is null)");
    }
    static PluginError null_argument(std::string_view type_name) {
        return host("Plugin method was called with null " + std::string(type_name) + " pointer");
    }
    static PluginError invalid_parameter(std::string_view detail) {
        return host("Received invalid parameter '" + std::string(detail) + "'");
    }
    static PluginError not_initialised() { return host("Plugin was not properly initialized before use"); }
    static PluginError during_init() { return host("Host tried to call plugin function during initialization"); }
    static PluginError being_destroyed() { return host("Plugin is being destroyed"); }
    static PluginError init_failed_earlier() { return host("Plugin initialization has already failed"); }
    static PluginError already_initialised() { return host("Plugin is already initialized"); }
    static PluginError already_active() { return host("Plugin was already activated"); }
    static PluginError not_active() {
        return host("Plugin was not activated before calling a audio-thread method");
    }
    static PluginError still_active(std::string_view function_name) {
        return host("Host attempted to call '" + std::string(function_name) +
                    "' while plugin was still active");
    }
};

} // namespace nivora::plugin
