// A bounded multi-producer single-consumer ring of fixed log records. Producers (audio threads
// of any instance) never block or allocate; the main thread consumes. Each slot carries a
// sequence number so a producer claims a slot with one compare-and-swap and publishes it with a
// release store; the consumer only reads a slot whose sequence says it is complete.
#pragma once

#include "framework/log/logger.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <string_view>

namespace nivora::log {

struct RealtimeRecord {
    Level level = Level::Warn;
    std::string_view target;  // static lifetime
    std::string_view message; // static lifetime
};

class RealtimeLogRing {
public:
    static constexpr std::size_t capacity = 256;

    RealtimeLogRing();

    // [audio thread] False when the ring is full (the record is dropped).
    bool try_push(const RealtimeRecord& record);
    // [main thread] False when nothing complete is waiting.
    bool try_pop(RealtimeRecord& out);

private:
    struct alignas(64) Slot {
        // Written by the producer that claimed the slot (release) and by the consumer after
        // reading it (release); read by both with acquire.
        std::atomic<std::size_t> sequence{0};
        RealtimeRecord record;
    };
    std::array<Slot, capacity> slots_;
    alignas(64) std::atomic<std::size_t> enqueue_pos_{0}; // producers claim with CAS
    alignas(64) std::size_t dequeue_pos_ = 0;             // consumer only
};

} // namespace nivora::log
