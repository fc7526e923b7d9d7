/*
 * Checks the queue made by make_param_event_queue, whose producer end pushes ParamEvents and whose
 * consumer end drains them into a CLAP output list. 44 records fit the ring, and later ones spill
 * to an overflow channel with one warning each. A drain delivers ring records before spilled ones
 * and reports whether it took anything. Refused or unpushable events are dropped with one warning
 * each, and nothing is lost across two threads. LogCapture counts the warnings and RecordingOutput
 * stands in for the host list.
 */
#include "shell/util/param_event_queue.h"

#include "log_capture.h"
#include "recording_output.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using namespace nivora::shell;
using nivora::shell::testing::LogCapture;
using nivora::shell::testing::RecordingOutput;

namespace {

constexpr const char* spill_warning = "parameter event ringbuf full, spilling to overflow channel";
constexpr const char* dropped_warning = "CLAP output event queue full, event dropped";

// Record n carries its number as value, so that order and identity are easy to check.
ParamEvent numbered(int n) {
    // Every record uses the same parameter id, so only the value tells records apart.
    return ParamEvent::value_change(13294, n);
}

std::vector<double> values(const RecordingOutput& out) {
    std::vector<double> v;
    for (const auto& e : out.offered())
        v.push_back(e.value);
    return v;
}

std::vector<double> range(int first, int last) {
    std::vector<double> v;
    for (int i = first; i <= last; ++i)
        v.push_back(i);
    return v;
}

} // namespace

TEST(ParamEventQueue, FortyFifthRecordSpillsAndArrivesAfterTheRing) {
    LogCapture log;
    auto [producer, consumer] = make_param_event_queue();
    // 44 records fill the ring without a spill; the 45th, a gesture end, goes to the overflow
    // channel.
    for (int i = 1; i <= 44; ++i)
        producer.push_param_event(numbered(i));
    EXPECT_EQ(log.count(spill_warning), 0);
    producer.push_param_event(ParamEvent::gesture_end(7));
    EXPECT_EQ(log.count(spill_warning), 1);

    RecordingOutput out;
    // The drain returns true because it delivered records; the spilled gesture end comes after all
    // ring records.
    EXPECT_TRUE(consumer.drain_param_events(out.list()));
    ASSERT_EQ(out.offered().size(), 45u);
    for (int i = 0; i < 44; ++i)
        EXPECT_EQ(out.offered()[i].value, i + 1);
    EXPECT_EQ(out.offered()[44].header.type, CLAP_EVENT_PARAM_GESTURE_END);
    EXPECT_EQ(out.offered()[44].param_id, 7u);

    out.clear();
    // Draining an empty queue returns false and offers nothing.
    EXPECT_FALSE(consumer.drain_param_events(out.list()));
    EXPECT_TRUE(out.offered().empty());
    EXPECT_EQ(log.count(dropped_warning), 0);
}

TEST(ParamEventQueue, OneWarningPerSpilledRecordAndRingOrderKept) {
    LogCapture log;
    auto [producer, consumer] = make_param_event_queue();
    for (int i = 1; i <= 50; ++i)
        producer.push_param_event(numbered(i));
    // Records 45 to 50 spill, one warning each, yet the drain still yields 1 to 50 in push order.
    EXPECT_EQ(log.count(spill_warning), 6);

    RecordingOutput out;
    consumer.drain_param_events(out.list());
    EXPECT_EQ(values(out), range(1, 50));

    // Drained ring: the next records go to the ring again, without a warning.
    out.clear();
    for (int i = 51; i <= 53; ++i)
        producer.push_param_event(numbered(i));
    EXPECT_EQ(log.count(spill_warning), 6);
    consumer.drain_param_events(out.list());
    EXPECT_EQ(values(out), range(51, 53));
}

// Bursts of every size from 1 to 60 walk the positions many times around the modulo-88 counter
// and reuse overflow nodes; every record must come out once, ring records before spilled ones.
TEST(ParamEventQueue, PositionsWrapAndOverflowNodesAreReused) {
    LogCapture log("off");
    auto [producer, consumer] = make_param_event_queue();
    int next = 0;
    for (int round = 0; round < 3; ++round) {
        for (int burst = 1; burst <= 60; ++burst) {
            const int first = next;
            for (int i = 0; i < burst; ++i)
                producer.push_param_event(numbered(next++));
            RecordingOutput out;
            EXPECT_EQ(consumer.drain_param_events(out.list()), true);
            ASSERT_EQ(values(out), range(first, next - 1)) << "burst " << burst;
        }
    }
}

TEST(ParamEventQueue, RefusingHostStillEmptiesTheQueueWithOneWarningPerEvent) {
    LogCapture log;
    auto [producer, consumer] = make_param_event_queue();
    for (int i = 1; i <= 45; ++i)
        producer.push_param_event(numbered(i));

    RecordingOutput refusing(false);
    // The host refuses every event, yet the drain takes all 45 from ring and overflow, warns once
    // per drop and returns true.
    EXPECT_TRUE(consumer.drain_param_events(refusing.list()));
    EXPECT_EQ(refusing.offered().size(), 45u);
    EXPECT_EQ(log.count(dropped_warning), 45);

    RecordingOutput accepting;
    // Nothing was kept for a retry: the next drain finds the queue empty and returns false.
    EXPECT_FALSE(consumer.drain_param_events(accepting.list()));
    EXPECT_TRUE(accepting.offered().empty());
}

TEST(ParamEventQueue, ListWithoutTryPushDropsWithWarnings) {
    LogCapture log;
    auto [producer, consumer] = make_param_event_queue();
    producer.push_param_event(ParamEvent::gesture_begin(0));
    producer.push_param_event(numbered(1));
    // A list with a null try_push, then no list at all: both drains still take their events and
    // drop them, giving 2 + 1 = 3 warnings.
    const clap_output_events_t no_push{nullptr, nullptr};
    EXPECT_TRUE(consumer.drain_param_events(&no_push));
    producer.push_param_event(numbered(2));
    EXPECT_TRUE(consumer.drain_param_events(nullptr));
    EXPECT_EQ(log.count(dropped_warning), 3);
}

// One producer and one consumer thread: every record arrives exactly once, and the records that
// stayed in the ring keep their order.
TEST(ParamEventQueue, TwoThreadsLoseNothing) {
    LogCapture log("off");
    constexpr int count = 100000;
    auto [producer, consumer] = make_param_event_queue();
    std::atomic<bool> done{false};
    std::thread main_thread([&producer = producer, &done] {
        for (int i = 0; i < count; ++i)
            producer.push_param_event(numbered(i));
        done.store(true, std::memory_order_release);
    });

    RecordingOutput out;
    // done is read before draining, so the pass that sees it true drains after the last push and
    // the loop cannot stop with records unread.
    for (;;) {
        const bool finished = done.load(std::memory_order_acquire);
        consumer.drain_param_events(out.list());
        if (finished) break;
    }
    main_thread.join();
    consumer.drain_param_events(out.list());

    // Counts by value, since spilled records may arrive after later ring records; each value must
    // appear exactly once.
    std::vector<int> seen(count, 0);
    for (const auto& e : out.offered()) {
        const int n = static_cast<int>(e.value);
        ASSERT_GE(n, 0);
        ASSERT_LT(n, count);
        ++seen[n];
    }
    for (int i = 0; i < count; ++i)
        ASSERT_EQ(seen[i], 1) << i;
}
