// A bounded hand-off of values between two threads, oldest first. Sending never waits: a full
// channel refuses the value and the sender decides what to do. Receiving waits only when asked
// to, and then at most for the given time.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace nivora::ipc {

template <class T>
class BoundedChannel {
  public:
    explicit BoundedChannel(std::size_t capacity) : capacity_(capacity) {}

    // [sending thread] False when the channel already holds `capacity` values.
    bool try_send(T value) {
        {
            std::lock_guard lock(mutex_);
            if (values_.size() >= capacity_) return false;
            values_.push_back(std::move(value));
        }
        arrived_.notify_one();
        return true;
    }

    // [receiving thread] The oldest value, or nothing when the channel is empty.
    std::optional<T> try_receive() {
        std::lock_guard lock(mutex_);
        return pop_locked();
    }

    // [receiving thread] The oldest value, waiting at most `timeout` for one to arrive.
    std::optional<T> receive_for(std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        arrived_.wait_for(lock, timeout, [&] { return !values_.empty(); });
        return pop_locked();
    }

  private:
    std::optional<T> pop_locked() {
        if (values_.empty()) return std::nullopt;
        T value = std::move(values_.front());
        values_.pop_front();
        return value;
    }

    const std::size_t capacity_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<T> values_;
};

} // namespace nivora::ipc
