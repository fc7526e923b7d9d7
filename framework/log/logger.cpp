/*
 * Keeps one process-wide LoggerState holding the filter, sink, colour flag and realtime ring.
 * Everything except the atomics and the ring's producers is guarded by one mutex. enabled checks a
 * cached highest level without locking; install and configure_for_tests set the filter and refresh
 * that cached value. write holds the mutex, drains queued realtime records and then emits its own,
 * so earlier audio-thread records print first. write_realtime only pushes into the lock-free ring.
 * Until install or configure_for_tests runs, the cached level is -1 and every call stops at
 * enabled.
 */
#include "framework/log/logger.h"

#include "framework/log/log_filter.h"
#include "framework/log/realtime_log_ring.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <unistd.h>

namespace nivora::log {
namespace {

struct LoggerState {
    std::mutex mutex; // guards everything below except the atomics and the ring's producers
    bool installed = false;
    // Starts as "off", in line with max_level's -1, so nothing passes before configuration.
    LogFilter filter = LogFilter::parse("off");
    bool colour = false;
    Sink sink;
    RealtimeLogRing ring;
    // Written by install/configure under the mutex, read by `enabled` from any thread.
    std::atomic<int> max_level{-1};
    // Serialises ring consumers (the main threads of several instances).
    std::mutex drain_mutex;
};

LoggerState& state() {
    // Never destroyed: audio threads of late-unloading hosts may still log during exit.
    static LoggerState* s = new LoggerState();
    return *s;
}

// ANSI colour escapes, used only when colour is on.
std::string_view colour_code(Level level) {
    switch (level) {
    case Level::Error: return "\x1b[31m";
    case Level::Warn: return "\x1b[33m";
    case Level::Info: return "\x1b[32m";
    case Level::Debug: return "\x1b[34m";
    case Level::Trace: return "\x1b[35m";
    }
    return "";
}

// Caller holds the mutex.
void emit_locked(LoggerState& s, Level level, std::string_view target, std::string_view message) {
    // The filter is checked again per target, because enabled only knows the highest level across
    // all targets.
    if (!s.filter.passes(level, target)) return;
    // A sink receives the raw parts, with no brackets, colour or newline.
    if (s.sink) {
        s.sink(level, target, message);
        return;
    }
    std::string line;
    line.reserve(target.size() + message.size() + 32);
    line += '[';
    if (s.colour) line += colour_code(level);
    std::string name(level_name(level));
    // Level names are lowercase ASCII, so subtracting the case offset uppercases them. "warn"
    // becomes "WARN", and the line reads "[WARN target] message".
    for (auto& c : name) c = static_cast<char>(c - ('a' - 'A'));
    line += name;
    if (s.colour) line += "\x1b[0m";
    line += ' ';
    line += target;
    line += "] ";
    line += message;
    line += '\n';
    (void)std::fwrite(line.data(), 1, line.size(), stderr);
    (void)std::fflush(stderr);
}

// Called with s.mutex held. Every caller shown takes the mutex before drain_mutex, so the two
// locks are always taken in the same order.
void drain_locked(LoggerState& s) {
    std::lock_guard drain_lock(s.drain_mutex);
    RealtimeRecord record;
    while (s.ring.try_pop(record)) emit_locked(s, record.level, record.target, record.message);
}

// "always" and "never" override detection. Any other value, or no value, means auto: colour only
// when stderr is a terminal and NO_COLOR is unset.
bool colour_from_env() {
    const char* style = std::getenv("NIVORA_LOG_STYLE");
    const std::string_view v = style ? style : "auto";
    if (v == "always") return true;
    if (v == "never") return false;
    return ::isatty(STDERR_FILENO) == 1 && std::getenv("NO_COLOR") == nullptr;
}

} // namespace

std::string_view level_name(Level level) {
    switch (level) {
    case Level::Error: return "error";
    case Level::Warn: return "warn";
    case Level::Info: return "info";
    case Level::Debug: return "debug";
    case Level::Trace: return "trace";
    }
    return "unknown";
}

bool enabled(Level level) {
    // A relaxed load is enough because this is only a gate; the real decision is made under the
    // mutex in emit_locked.
    return static_cast<int>(level) <= state().max_level.load(std::memory_order_relaxed);
}

void install() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    // configure_for_tests also sets installed, so a later install keeps the test configuration.
    if (s.installed) return;
    const char* env = std::getenv("NIVORA_LOG");
    // An unset NIVORA_LOG means "warn".
    s.filter = LogFilter::parse(env ? env : "warn");
    s.colour = colour_from_env();
    s.installed = true;
    // Refreshed after the new filter is set, so enabled sees the matching bound.
    s.max_level.store(s.filter.max_level(), std::memory_order_relaxed);
}

void write(Level level, std::string_view target, std::string_view message) {
    if (!enabled(level)) return;
    auto& s = state();
    std::lock_guard lock(s.mutex);
    drain_locked(s);
    emit_locked(s, level, target, message);
}

void write_realtime(Level level, std::string_view target, std::string_view fixed_message) {
    if (!enabled(level)) return;
    (void)state().ring.try_push({level, target, fixed_message});
}

void drain_realtime() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    drain_locked(s);
}

// Leaves the colour setting as it was; with a sink set, colour is never used.
void configure_for_tests(std::string_view filter, Sink sink) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.filter = LogFilter::parse(filter);
    s.sink = std::move(sink);
    s.installed = true;
    s.max_level.store(s.filter.max_level(), std::memory_order_relaxed);
}

} // namespace nivora::log
