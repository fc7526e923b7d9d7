/*
 * Sends plug-in and factory errors to the host's log extension or, when there is none, to stderr
 * with a fixed prefix. report_error finds the host through the clap_plugin's plugin_data and
 * checks composed texts for NUL bytes that a C string would cut short; otherwise it passes the
 * severity and text to the host. report_panic rethrows the exception being handled so it can log
 * its message before reporting a panic. The stack buffers in write_stderr and report_error keep
 * static-text reports off the heap.
 */
#include "plugin/report_error.h"

#include "framework/log/logger.h"
#include "plugin/plugin_instance.h"

#include <charconv>
#include <cstring>
#include <cstdio>
#include <exception>
#include <string>

namespace nivora::plugin {
namespace {

void write_stderr(std::string_view prefix, std::string_view text) noexcept {
    try {
        // On the stack when it fits (every refusal the audio thread makes does): no allocation.
        char stack_line[1024];
        std::string heap_line;
        // The extra byte holds the newline; a 20-byte prefix with a 50-byte text needs 71 bytes
        // and stays on the stack.
        const std::size_t length = prefix.size() + text.size() + 1;
        char* line = stack_line;
        if (length > sizeof stack_line) {
            heap_line.resize(length);
            line = heap_line.data();
        }
        std::memcpy(line, prefix.data(), prefix.size());
        std::memcpy(line + prefix.size(), text.data(), text.size());
        line[length - 1] = '\n';
        (void)std::fwrite(line, 1, length, stderr);
        (void)std::fflush(stderr);
    } catch (...) {
        // Out of memory while reporting: nothing sensible is left to do.
    }
}

// Null when the host, its get_extension, the log extension or its log function is missing, so
// callers test one pointer.
const clap_host_log_t* host_log(const clap_host_t* host) {
    if (host == nullptr || host->get_extension == nullptr) return nullptr;
    auto* log = static_cast<const clap_host_log_t*>(host->get_extension(host, CLAP_EXT_LOG));
    return log != nullptr && log->log != nullptr ? log : nullptr;
}

} // namespace

std::string describe_unsendable_text(std::string_view text) {
    const auto nul = text.find('\0');
    // Empty means the text can be sent; "ab\0c" gives position 2.
    if (nul == std::string_view::npos) return {};
    // Twenty digits cover any 64-bit size, so 24 always fits.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, nul).ptr;
    return "NUL byte found at position " + std::string(digits, end);
}

std::string PluginError::text() const {
    if (head_ == nullptr) return owned_;
    return std::string(head_) + (tail_ != nullptr ? tail_ : "");
}

const char* PluginError::c_text(std::span<char> buffer) const {
    // Owned text needs no buffer, and a one-part literal or an empty buffer returns head_ as it
    // is.
    if (head_ == nullptr) return owned_.c_str();
    if (tail_ == nullptr || buffer.empty()) return head_;
    std::size_t n = 0;
    for (const char* part : {head_, tail_}) {
        // Stops one short of the end to keep room for the terminator: with an 8-byte buffer,
        // "Engine " and "refused" come out as "Engine ".
        for (; *part != '\0' && n + 1 < buffer.size(); ++part)
            buffer[n++] = *part;
    }
    buffer[n] = '\0';
    return buffer.data();
}

void report_error(const clap_plugin_t* plugin, const PluginError& error) noexcept {
    try {
        const PluginInstance* instance =
            plugin != nullptr ? static_cast<const PluginInstance*>(plugin->plugin_data) : nullptr;
        const clap_host_log_t* log = instance != nullptr ? host_log(instance->host()) : nullptr;
        // Static texts hold no NUL by construction; a composed one is looked at whole.
        const std::string composed = error.is_composed() ? error.text() : std::string();
        char buffer[512];
        const char* text = error.c_text(buffer);
        if (log == nullptr) {
            // Without a host log the composed text goes out whole, NUL bytes included, since the
            // string_view keeps its length.
            write_stderr("[CLAP_PLUGIN_ERROR] ", error.is_composed() ? std::string_view(composed) : text);
            return;
        }
        // With a host log, a text holding a NUL is not sent; its position goes to stderr instead.
        const std::string problem = describe_unsendable_text(composed);
        if (!problem.empty()) {
            write_stderr("[CLAP_PLUGIN_ERROR] Failed to serialize error message for host: ", problem);
            return;
        }
        // The instance is non-null here, since a log is only found through it.
        log->log(instance->host(), error.severity, text);
    } catch (...) {
        // A throw anywhere while reporting ends as this single line.
        write_stderr("[CLAP_PLUGIN_ERROR] ", "Plugin panicked");
    }
}

void report_panic(const clap_plugin_t* plugin) noexcept {
    try {
        // A bare throw rethrows the exception being handled, so this must be called from inside a
        // catch handler.
        throw;
    } catch (const std::exception& e) {
        log::write(log::Level::Error, "vesk_plugin::plugin", e.what());
    } catch (...) {
    }
    // The host is always told of the panic, whether or not a message was logged.
    report_error(plugin, PluginError::panicked());
}

void report_factory_error(std::string_view text) noexcept {
    // Factory errors have no instance or host to log to, so they always go to stderr.
    write_stderr("[CLAP_PLUGIN_FACTORY_ERROR] ", text);
}

} // namespace nivora::plugin
