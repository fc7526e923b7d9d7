#include "plugin/report_error.h"

#include "framework/log/logger.h"
#include "plugin/plugin_instance.h"

#include <charconv>
#include <cstdio>
#include <exception>
#include <string>

namespace nivora::plugin {
namespace {

void write_stderr(std::string_view prefix, std::string_view text) noexcept {
    try {
        std::string line;
        line.reserve(prefix.size() + text.size() + 1);
        line.append(prefix).append(text).push_back('\n');
        (void)std::fwrite(line.data(), 1, line.size(), stderr);
        (void)std::fflush(stderr);
    } catch (...) {
        // Out of memory while reporting: nothing sensible is left to do.
    }
}

const clap_host_log_t* host_log(const clap_host_t* host) {
    if (host == nullptr || host->get_extension == nullptr) return nullptr;
    auto* log = static_cast<const clap_host_log_t*>(host->get_extension(host, CLAP_EXT_LOG));
    return log != nullptr && log->log != nullptr ? log : nullptr;
}

} // namespace

std::string describe_unsendable_text(std::string_view text) {
    const auto nul = text.find('\0');
    if (nul == std::string_view::npos) return {};
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, nul).ptr;
    return "NUL byte found at position " + std::string(digits, end);
}

void report_error(const clap_plugin_t* plugin, const PluginError& error) noexcept {
    try {
        const PluginInstance* instance =
            plugin != nullptr ? static_cast<const PluginInstance*>(plugin->plugin_data) : nullptr;
        const clap_host_log_t* log = instance != nullptr ? host_log(instance->host()) : nullptr;
        if (log == nullptr) {
            write_stderr("[CLAP_PLUGIN_ERROR] ", error.text);
            return;
        }
        const std::string problem = describe_unsendable_text(error.text);
        if (!problem.empty()) {
            write_stderr("[CLAP_PLUGIN_ERROR] Failed to serialize error message for host: ", problem);
            return;
        }
        log->log(instance->host(), error.severity, error.text.c_str());
    } catch (...) {
        write_stderr("[CLAP_PLUGIN_ERROR] ", "Plugin panicked");
    }
}

void report_panic(const clap_plugin_t* plugin) noexcept {
    try {
        throw;
    } catch (const std::exception& e) {
        log::write(log::Level::Error, "vesk_plugin::plugin", e.what());
    } catch (...) {
    }
    report_error(plugin, PluginError::panicked());
}

void report_factory_error(std::string_view text) noexcept {
    write_stderr("[CLAP_PLUGIN_FACTORY_ERROR] ", text);
}

} // namespace nivora::plugin
