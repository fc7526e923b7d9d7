// The process-wide text logger: records with a level, a target (a module path such as
// "vesk_plugin::shell::util") and a message, written to standard error.
//
// The filter comes from NIVORA_LOG ("warn", "info,vesk_plugin::shell::undo=debug"); the
// colour style from NIVORA_LOG_STYLE ("auto", "always", "never"). A record below every
// active level costs one relaxed atomic load (`enabled`), which is what lets the audio
// thread carry warnings.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

namespace nivora::log {

enum class Level : std::uint8_t { Error = 0, Warn = 1, Info = 2, Debug = 3, Trace = 4 };

std::string_view level_name(Level level);

// [any thread] True when some target may pass records of this level. Wait-free.
bool enabled(Level level);

// [main thread] Installs the logger from the environment once per process; later calls keep
// the first configuration.
void install();

// [main or worker thread, never the audio thread] Formats and writes one record when the filter
// passes it. Pending realtime records are written first so the order stays readable.
void write(Level level, std::string_view target, std::string_view message);

// [audio thread] Queues a record with static-lifetime texts in a fixed-size lock-free ring; no
// allocation, no lock. Dropped when the ring is full. `drain_realtime` prints the records.
void write_realtime(Level level, std::string_view target, std::string_view fixed_message);

// [main thread] Prints the queued realtime records.
void drain_realtime();

// Test hooks: replace the filter text (same syntax as NIVORA_LOG) and route records to `sink`
// instead of standard error. An empty sink restores standard error.
using Sink = std::function<void(Level, std::string_view target, std::string_view message)>;
void configure_for_tests(std::string_view filter, Sink sink);

} // namespace nivora::log
