// A bounded single-producer single-consumer ring of pointers. Neither side blocks or allocates.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>

namespace nivora::shell {

template <class T, std::size_t Capacity>
class SpscPointerRing {
public:
    // [producer thread] False when full.
    bool try_push(T* item) {
        const std::size_t head = head_.load(std::memory_order_relaxed);
        if (head - tail_.load(std::memory_order_acquire) == Capacity) return false;
        slots_[head % Capacity] = item;
        head_.store(head + 1, std::memory_order_release);
        return true;
    }

    // [consumer thread] Null when empty.
    T* try_pop() {
        const std::size_t tail = tail_.load(std::memory_order_relaxed);
        if (tail == head_.load(std::memory_order_acquire)) return nullptr;
        T* item = slots_[tail % Capacity];
        tail_.store(tail + 1, std::memory_order_release);
        return item;
    }

private:
    std::array<T*, Capacity> slots_{};
    // Written by the producer (release after filling the slot), read by the consumer (acquire).
    alignas(64) std::atomic<std::size_t> head_{0};
    // Written by the consumer (release after reading the slot), read by the producer (acquire).
    alignas(64) std::atomic<std::size_t> tail_{0};
};

} // namespace nivora::shell
