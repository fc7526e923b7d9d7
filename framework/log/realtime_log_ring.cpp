/*
 * Uses sequence-numbered slots so many producers and one consumer can share the ring without
 * locks. Slot i starts with sequence i, meaning it is free for enqueue position i. A producer that
 * claims position p writes its record and then stores p + 1. After reading, the consumer stores p
 * + capacity, which frees the slot for the position one lap later.
 */
#include "framework/log/realtime_log_ring.h"

namespace nivora::log {

RealtimeLogRing::RealtimeLogRing() {
    for (std::size_t i = 0; i < capacity; ++i) slots_[i].sequence.store(i, std::memory_order_relaxed);
}

bool RealtimeLogRing::try_push(const RealtimeRecord& record) {
    std::size_t pos = enqueue_pos_.load(std::memory_order_relaxed);
    for (;;) {
        Slot& slot = slots_[pos % capacity];
        const std::size_t seq = slot.sequence.load(std::memory_order_acquire);
        // Zero means the slot is free for pos. Negative means it still holds an unread record from
        // a lap ago, so the ring is full. Positive means another producer took pos, so the
        // position is reloaded.
        const auto diff = static_cast<std::ptrdiff_t>(seq) - static_cast<std::ptrdiff_t>(pos);
        if (diff == 0) {
            if (enqueue_pos_.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) {
                slot.record = record;
                slot.sequence.store(pos + 1, std::memory_order_release);
                return true;
            }
        } else if (diff < 0) {
            return false; // full
        } else {
            pos = enqueue_pos_.load(std::memory_order_relaxed);
        }
    }
}

bool RealtimeLogRing::try_pop(RealtimeRecord& out) {
    Slot& slot = slots_[dequeue_pos_ % capacity];
    const std::size_t seq = slot.sequence.load(std::memory_order_acquire);
    // Ready only when the sequence equals dequeue_pos_ + 1. A slot that is claimed but not yet
    // published still shows dequeue_pos_ and is left alone.
    if (static_cast<std::ptrdiff_t>(seq) - static_cast<std::ptrdiff_t>(dequeue_pos_ + 1) < 0) {
        return false;
    }
    out = slot.record;
    slot.sequence.store(dequeue_pos_ + capacity, std::memory_order_release);
    ++dequeue_pos_;
    return true;
}

} // namespace nivora::log
