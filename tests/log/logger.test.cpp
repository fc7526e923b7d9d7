/*
 * Checks the logging pieces: filter strings parsed into per-target levels, the fixed-capacity ring
 * that realtime threads push into, and the logger that drains the ring into the sink before it
 * writes an ordinary record.
 */
#include "framework/log/log_filter.h"
#include "framework/log/logger.h"
#include "framework/log/realtime_log_ring.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using namespace nivora::log;

// A target directive covers its sub-targets and overrides the default either way: a shell-wide
// error directive hides a warning from a module below it, even under a debug default. An empty
// filter still passes warnings, and level names are matched regardless of case.
TEST(LogFilter, DefaultAndTargetDirectives) {
    struct Case {
        const char* filter;
        Level level;
        const char* target;
        bool passes;
    };
    const Case cases[] = {
        {"warn", Level::Warn, "vesk_plugin::shell::util", true},
        {"warn", Level::Info, "vesk_plugin::shell::util", false},
        {"", Level::Warn, "x", true},
        {"off", Level::Error, "x", false},
        {"info,vesk_plugin::shell::undo=debug", Level::Debug, "vesk_plugin::shell::undo", true},
        {"info,vesk_plugin::shell::undo=debug", Level::Debug, "vesk_plugin::shell::util", false},
        {"debug,vesk_plugin::shell=error", Level::Warn, "vesk_plugin::shell::util", false},
        {"vesk_plugin::host_capabilities=debug", Level::Debug, "vesk_plugin::host_capabilities", true},
        {"TRACE", Level::Trace, "anything", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LogFilter::parse(c.filter).passes(c.level, c.target), c.passes)
            << c.filter << " / " << c.target;
    }
    // max_level is the most verbose level any directive allows, or -1 when everything is off.
    EXPECT_EQ(LogFilter::parse("warn,a=trace").max_level(), static_cast<int>(Level::Trace));
    EXPECT_EQ(LogFilter::parse("off").max_level(), -1);
}

// Once the ring is filled to capacity, the next push fails and the oldest record comes out first.
// Four threads then push 50 records each, and all 200 must arrive, so the test needs a capacity of
// at least 200.
TEST(RealtimeLogRing, KeepsOrderDropsWhenFullAndSurvivesConcurrentProducers) {
    RealtimeLogRing ring;
    for (std::size_t i = 0; i < RealtimeLogRing::capacity; ++i) {
        ASSERT_TRUE(ring.try_push({Level::Warn, "t", i == 0 ? "first" : "other"}));
    }
    EXPECT_FALSE(ring.try_push({Level::Warn, "t", "dropped"}));
    RealtimeRecord r;
    ASSERT_TRUE(ring.try_pop(r));
    EXPECT_EQ(r.message, "first");
    while (ring.try_pop(r)) {}

    std::vector<std::thread> producers;
    for (int t = 0; t < 4; ++t) {
        producers.emplace_back([&ring] {
            for (int i = 0; i < 50; ++i) ring.try_push({Level::Warn, "t", "m"});
        });
    }
    for (auto& p : producers) p.join();
    int count = 0;
    while (ring.try_pop(r)) {
        EXPECT_EQ(r.message, "m");
        ++count;
    }
    EXPECT_EQ(count, 200);
}

TEST(Logger, RealtimeRecordsReachTheSinkOnDrainAndBeforeTheNextRecord) {
    std::vector<std::string> seen;
    configure_for_tests("warn", [&](Level, std::string_view target, std::string_view message) {
        seen.push_back(std::string(target) + ": " + std::string(message));
    });
    // The info record is filtered out, and the realtime warning waits in the ring until the error
    // write drains it ahead of itself.
    EXPECT_FALSE(enabled(Level::Info));
    write(Level::Info, "a", "hidden");
    write_realtime(Level::Warn, "vesk_plugin::shell::util", "CLAP output event queue full, event dropped");
    EXPECT_TRUE(seen.empty());
    write(Level::Error, "b", "later");
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], "vesk_plugin::shell::util: CLAP output event queue full, event dropped");
    EXPECT_EQ(seen[1], "b: later");
    // Resets to off with no sink, so later tests do not log through a callback whose captured
    // vector is gone.
    configure_for_tests("off", {});
}
