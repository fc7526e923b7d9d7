// What a refused or failed callback reports, with the host-log severity it is sent with.
#pragma once

#include <clap/all.h>

#include <span>
#include <string>
#include <string_view>

namespace nivora::plugin {

// Texts that are literals (or, for an engine refusal, two static parts) are held by pointer:
// building, moving and reporting such an error allocates nothing, so the audio thread can refuse
// a call without touching the heap. Composed texts own their string.
class PluginError {
  public:
    clap_log_severity severity = CLAP_LOG_HOST_MISBEHAVING;

    static PluginError host(std::string text) { return {std::move(text), CLAP_LOG_HOST_MISBEHAVING}; }
    static PluginError host(const char* text) { return {text, nullptr, CLAP_LOG_HOST_MISBEHAVING}; }
    static PluginError own(std::string text) { return {std::move(text), CLAP_LOG_ERROR}; }
    static PluginError own(const char* text) { return {text, nullptr, CLAP_LOG_ERROR}; }
    // `head` followed by `tail`, both with static storage duration.
    static PluginError own(const char* head, const char* tail) { return {head, tail, CLAP_LOG_ERROR}; }
    static PluginError panicked() { return {"Plugin panicked", nullptr, CLAP_LOG_PLUGIN_MISBEHAVING}; }

    // The whole text (allocates).
    std::string text() const;
    // Whether the text was composed at run time (and so is owned) rather than static.
    bool is_composed() const { return head_ == nullptr; }
    // The whole text as a C string without allocating: a one-part literal as it is, else written
    // into `buffer`, cut to fit.
    const char* c_text(std::span<char> buffer) const;

    static PluginError null_plugin() { return host("Plugin method was called with null clap_plugin pointer"); }
    static PluginError destroyed_instance() {
        return host("Plugin instance was already destroyed (clap_plugin.plugin_data pointer is null)");
    }
    // The audio thread's own null argument, without composing the text.
    static PluginError null_process() {
        return host("Plugin method was called with null clap_process pointer");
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

  private:
    PluginError(std::string text, clap_log_severity level)
        : severity(level), owned_(std::move(text)) {}
    PluginError(const char* head, const char* tail, clap_log_severity level)
        : severity(level), head_(head), tail_(tail) {}

    std::string owned_;
    const char* head_ = nullptr; // static text, or null when owned_ holds it
    const char* tail_ = nullptr; // static text after head_, or null
};

} // namespace nivora::plugin
