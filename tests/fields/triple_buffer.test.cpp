#include "shell/fields/triple_buffer.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace nivora::shell;

TEST(TripleBuffer, NothingFreshAtStartThenOnlyTheNewestPair) {
    auto [writer, reader] = make_triple_buffer({0.5, 0.0});
    FieldPair pair{-1.0, -1.0};
    EXPECT_FALSE(reader.take_newest(pair));
    EXPECT_EQ(pair.base, -1.0);

    for (double v : {1.0, 2.0, 3.0})
        writer.publish({v, -v});
    ASSERT_TRUE(reader.take_newest(pair));
    EXPECT_EQ(pair.base, 3.0);
    EXPECT_EQ(pair.modulation, -3.0);
    EXPECT_FALSE(reader.take_newest(pair));

    // Alternating publish and take cycles through all three slots without losing a value.
    for (double v = 10.0; v < 20.0; v += 1.0) {
        writer.publish({v, v});
        ASSERT_TRUE(reader.take_newest(pair));
        EXPECT_EQ(pair.base, v);
    }
}

TEST(TripleBuffer, SlotsAndExchangeSitOnSeparateCacheLines) {
    EXPECT_GE(sizeof(TripleBuffer), 4u * 128u);
    EXPECT_EQ(alignof(TripleBuffer), 128u);
}

// The reader must only ever see pairs the writer published, never the base of one and the
// modulation of another, must never go back to an older pair, and must end on the newest.
TEST(TripleBuffer, TwoThreadsSeeWholePairsInOrderAndTheNewestLast) {
    constexpr int count = 200000;
    auto [writer, reader] = make_triple_buffer({0.0, 1.0});
    std::atomic<bool> done{false};

    std::thread writer_thread([&writer = writer, &done] {
        for (int i = 1; i <= count; ++i) {
            const double v = i;
            writer.publish({v, v * 3.0 + 1.0});
        }
        done.store(true, std::memory_order_release);
    });

    double last_seen = 0.0;
    int torn = 0;
    int backwards = 0;
    int takes = 0;
    FieldPair pair;
    for (;;) {
        const bool writer_done = done.load(std::memory_order_acquire);
        while (reader.take_newest(pair)) {
            ++takes;
            if (pair.modulation != pair.base * 3.0 + 1.0) ++torn;
            if (pair.base <= last_seen) ++backwards;
            last_seen = pair.base;
        }
        if (writer_done) break;
    }
    writer_thread.join();
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(backwards, 0);
    EXPECT_EQ(last_seen, static_cast<double>(count));
    EXPECT_GT(takes, 0);
}
