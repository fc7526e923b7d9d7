/*
 * Turns a comma-separated filter text into a default level plus target-prefix directives, then
 * judges each record against them. Levels are ints equal to Level's values, error 0 through trace
 * 4, with -1 for off. A record passes when its level is at or below the allowed number. parse
 * sorts directives longest prefix first, so passes can stop at the first prefix that matches.
 */
#include "framework/log/log_filter.h"

#include <algorithm>
#include <cctype>

namespace nivora::log {
namespace {

std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

} // namespace

std::optional<int> parse_level_word(std::string_view word) {
    static constexpr std::string_view names[] = {"error", "warn", "info", "debug", "trace"};
    // Off is -1, so even Error (0) fails the passes test.
    if (iequals(word, "off")) return -1;
    // Each position in names equals the matching Level value, so the loop index is the level
    // number.
    for (int i = 0; i < 5; ++i) {
        if (iequals(word, names[i])) return i;
    }
    return std::nullopt;
}

LogFilter LogFilter::parse(std::string_view text) {
    LogFilter filter;
    while (!text.empty()) {
        const auto comma = text.find(',');
        const std::string_view item = trim(text.substr(0, comma));
        // The rest after the comma becomes the next input. With no comma left the text empties,
        // which ends the loop after the last item.
        text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
        if (item.empty()) continue;
        const auto eq = item.find('=');
        if (eq == std::string_view::npos) {
            if (auto level = parse_level_word(item)) {
                filter.default_level_ = *level;
            } else {
                // A bare word that is not a level names a target and enables everything for it.
                filter.directives_.push_back({std::string(item), static_cast<int>(Level::Trace)});
            }
            continue;
        }
        const auto level = parse_level_word(trim(item.substr(eq + 1)));
        // An unknown level after '=' drops the whole directive.
        if (!level) continue;
        filter.directives_.push_back({std::string(trim(item.substr(0, eq))), *level});
    }
    // The longest matching prefix wins, so keep the longest first.
    std::stable_sort(filter.directives_.begin(), filter.directives_.end(),
                     [](const Directive& a, const Directive& b) {
                         // The sort is stable, so equal-length prefixes stay in written order. For
                         // a repeated target, the first one written is the one passes finds.
                         return a.target_prefix.size() > b.target_prefix.size();
                     });
    return filter;
}

bool LogFilter::passes(Level level, std::string_view target) const {
    int allowed = default_level_;
    for (const auto& d : directives_) {
        // This is a plain byte-prefix test, so "a::b" also matches "a::bc". With
        // "warn,a=info,a::b=off", target "a::b::c" is off, "a::x" gets info, and "z" gets warn.
        if (target.substr(0, d.target_prefix.size()) == d.target_prefix) {
            allowed = d.level;
            break;
        }
    }
    return static_cast<int>(level) <= allowed;
}

// Includes the default, so the result is the highest level any target can pass; enabled uses it as
// a cheap upper bound.
int LogFilter::max_level() const {
    int most = default_level_;
    for (const auto& d : directives_) most = std::max(most, d.level);
    return most;
}

} // namespace nivora::log
