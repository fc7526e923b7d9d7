/*
 * Checks OverflowChannel as a FIFO queue. The first test runs on one thread with pushes and pops
 * interleaved; the second uses a producer thread and a spinning consumer.
 */
#include "shell/util/overflow_channel.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using nivora::shell::OverflowChannel;

TEST(OverflowChannel, FifoAcrossInterleavedPushesAndPops) {
    OverflowChannel<int> channel;
    int out = -1;
    EXPECT_FALSE(channel.try_pop(out));
    int next_in = 0;
    int next_out = 0;
    // Round r pushes r values and pops r/2, so 210 go in, 100 come out inside the loop and the
    // final drain takes the other 110, still in order.
    for (int round = 1; round <= 20; ++round) {
        for (int i = 0; i < round; ++i)
            channel.push(next_in++);
        for (int i = 0; i < round / 2; ++i) {
            ASSERT_TRUE(channel.try_pop(out));
            EXPECT_EQ(out, next_out++);
        }
    }
    while (channel.try_pop(out))
        EXPECT_EQ(out, next_out++);
    EXPECT_EQ(next_out, next_in);
}

TEST(OverflowChannel, TwoThreadsDeliverEverythingInOrder) {
    constexpr int count = 200000;
    OverflowChannel<int> channel;
    std::thread producer([&channel] {
        for (int i = 0; i < count; ++i)
            channel.push(i);
    });
    int expected = 0;
    int out = 0;
    // The consumer spins on try_pop until every value has arrived, each one the next expected.
    while (expected < count) {
        if (channel.try_pop(out)) {
            ASSERT_EQ(out, expected);
            ++expected;
        }
    }
    producer.join();
    // After the producer is joined and all values are taken, the channel must be empty.
    EXPECT_FALSE(channel.try_pop(out));
}
