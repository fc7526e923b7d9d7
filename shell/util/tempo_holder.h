// The host tempo, handed from the audio thread to the main thread as one 64-bit atomic.
#pragma once

#include <atomic>
#include <cmath>

namespace nivora::shell {

class TempoHolder {
  public:
    static constexpr double initial_tempo = 120.0;

    // [audio thread] Stores the tempo and returns the previous one.
    double exchange(double tempo) { return tempo_.exchange(tempo, std::memory_order_relaxed); }

    // [audio thread] Stores the tempo; true when it differs from the previous one (a NaN on
    // either side counts as different).
    bool exchange_changed(double tempo) {
        const double previous = exchange(tempo);
        return !(previous == tempo);
    }

    // [main thread]
    double load() const { return tempo_.load(std::memory_order_relaxed); }

  private:
    // Written by the audio thread, read by the main thread. Relaxed: the tempo is a value of its
    // own and orders nothing else.
    std::atomic<double> tempo_{initial_tempo};
    static_assert(std::atomic<double>::is_always_lock_free);
};

} // namespace nivora::shell
