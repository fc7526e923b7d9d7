// Routes log records into a list for the lifetime of the object.
#pragma once

#include "framework/log/logger.h"

#include <algorithm>
#include <string>
#include <vector>

namespace nivora::shell::testing {

class LogCapture {
  public:
    // The sink lambda captures this, so copying and moving are disabled below to keep that pointer
    // valid.
    explicit LogCapture(std::string_view filter = "warn") {
        log::configure_for_tests(
            filter, [this](log::Level level, std::string_view target, std::string_view message) {
                records_.push_back({level, std::string(target), std::string(message)});
            });
    }
    // Turns logging off and drops the sink, so no record reaches a destroyed object.
    ~LogCapture() { log::configure_for_tests("off", {}); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    struct Record {
        log::Level level;
        std::string target;
        std::string message;
    };

    // Also collects the records queued by the audio thread.
    const std::vector<Record>& records() {
        log::drain_realtime();
        return records_;
    }

    // Counts only exact matches of message at Warn level from the shell util target; other levels
    // and targets are ignored.
    long count(std::string_view message) {
        const auto& all = records();
        return std::count_if(all.begin(), all.end(), [&](const Record& r) {
            return r.message == message && r.level == log::Level::Warn &&
                   r.target == "vesk_plugin::shell::util";
        });
    }

  private:
    std::vector<Record> records_;
};

} // namespace nivora::shell::testing
