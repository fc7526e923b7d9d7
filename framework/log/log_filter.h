// Parses and applies a filter text: a default level and per-target levels by module prefix.
#pragma once

#include "framework/log/logger.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nivora::log {

class LogFilter {
public:
    // "warn", "off", "info,vesk_plugin::shell::undo=debug". Unknown words are ignored;
    // a bare target name means trace for that target.
    static LogFilter parse(std::string_view text);

    bool passes(Level level, std::string_view target) const;
    // The most verbose level any directive allows; -1 when everything is off.
    int max_level() const;

private:
    struct Directive {
        std::string target_prefix;
        int level; // -1 = off
    };
    int default_level_ = static_cast<int>(Level::Warn);
    std::vector<Directive> directives_;
};

std::optional<int> parse_level_word(std::string_view word);

} // namespace nivora::log
