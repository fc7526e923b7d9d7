// The answer to the host's clap.tail `get`: the tail in samples, kept in one atomic so that the
// host may ask from its main thread or its audio thread without a lock.
//
// One thread writes it at a time, as with the field ends: the main thread while the instance is
// inactive, the audio thread while it is active (activate and deactivate hand it over). Whoever
// writes it also tells the host: only the audio thread may call clap.tail's `changed`.
#pragma once

#include <atomic>
#include <cstdint>

namespace nivora::shell {

class TailAnswer {
  public:
    // [any thread]
    std::uint32_t load() const { return samples_.load(std::memory_order_relaxed); }

    // [the writing thread] Stores the tail; true when it differs from the previous answer.
    bool store(std::uint32_t samples) {
        return samples_.exchange(samples, std::memory_order_relaxed) != samples;
    }

  private:
    // Relaxed: the tail is a value of its own and orders nothing else.
    std::atomic<std::uint32_t> samples_{0};
    static_assert(std::atomic<std::uint32_t>::is_always_lock_free);
};

} // namespace nivora::shell
