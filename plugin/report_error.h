// The one path by which callback failures reach the host: its log extension (asked afresh
// every time) or, without one, standard error.
#pragma once

#include "plugin/plugin_error.h"

#include <clap/all.h>

#include <string_view>

namespace nivora::plugin {

// [thread of the failing callback] Never throws.
void report_error(const clap_plugin_t* plugin, const PluginError& error) noexcept;

// [thread of the failing callback] Only inside a catch handler: logs what escaped, then reports
// "Plugin panicked".
void report_panic(const clap_plugin_t* plugin) noexcept;

// [any thread] Factory errors always go to standard error.
void report_factory_error(std::string_view text) noexcept;

// The line written when a text cannot be passed to the host as a C string, or "" when it can.
std::string describe_unsendable_text(std::string_view text);

} // namespace nivora::plugin
