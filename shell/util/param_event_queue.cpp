/*
 * Implements the ring's two ends. The producer writes a slot, advances its position modulo 88 and
 * publishes it; it spills to the overflow channel when the ring is full. The consumer copies slots
 * until the positions meet, then empties the overflow channel.
 */
#include "shell/util/param_event_queue.h"

#include "framework/log/logger.h"
#include "shell/util/param_event_writer.h"

#include <utility>

namespace nivora::shell {
namespace {

constexpr std::uint32_t capacity = ParamEventQueue::capacity;
constexpr std::uint32_t modulo = 2 * capacity;

// Example: write 3 and read 80 give (3 + 88 - 80) % 88 = 11 records waiting.
std::uint32_t occupancy(std::uint32_t write, std::uint32_t read) {
    return (write + modulo - read) % modulo;
}

// Position 87 wraps to 0, keeping positions in 0..87.
std::uint32_t advance(std::uint32_t position) {
    return position + 1 == modulo ? 0 : position + 1;
}

// Positions 44..87 reuse slots 0..43, so position 50 maps to slot 6.
std::uint32_t slot_index(std::uint32_t position) {
    return position < capacity ? position : position - capacity;
}

} // namespace

ParamEventProducer::ParamEventProducer(std::shared_ptr<ParamEventQueue> queue)
    : queue_(std::move(queue)) {}

void ParamEventProducer::push_param_event(const ParamEvent& event) {
    // Only a cached read that looks full costs an acquire load of the real read position.
    if (occupancy(write_, cached_read_) == capacity) {
        cached_read_ = queue_->read_position_.load(std::memory_order_acquire);
        if (occupancy(write_, cached_read_) == capacity) {
            if (log::enabled(log::Level::Warn)) {
                log::write(log::Level::Warn, "vesk_plugin::shell::util",
                           "parameter event ringbuf full, spilling to overflow channel");
            }
            queue_->overflow_.push(event);
            return;
        }
    }
    // The slot is filled before the release store, so the consumer never sees a position ahead of
    // its data.
    queue_->slots_[slot_index(write_)] = event;
    write_ = advance(write_);
    queue_->write_position_.store(write_, std::memory_order_release);
}

ParamEventConsumer::ParamEventConsumer(std::shared_ptr<ParamEventQueue> queue)
    : queue_(std::move(queue)) {}

bool ParamEventConsumer::drain_param_events(const clap_output_events_t* out_events) {
    bool wrote = false;
    for (;;) {
        if (read_ == cached_write_) {
            cached_write_ = queue_->write_position_.load(std::memory_order_acquire);
            if (read_ == cached_write_) break;
        }
        const ParamEvent event = queue_->slots_[slot_index(read_)];
        read_ = advance(read_);
        // Publishing after each copy frees the slot for the producer before the host list is
        // written.
        queue_->read_position_.store(read_, std::memory_order_release);
        write_param_event(out_events, event);
        wrote = true;
    }
    ParamEvent event;
    while (queue_->overflow_.try_pop(event)) {
        write_param_event(out_events, event);
        wrote = true;
    }
    return wrote;
}

// Both ends share one queue, which is freed when the last end is dropped.
ParamEventQueueEnds make_param_event_queue() {
    auto queue = std::make_shared<ParamEventQueue>();
    return ParamEventQueueEnds{ParamEventProducer(queue), ParamEventConsumer(queue)};
}

} // namespace nivora::shell
