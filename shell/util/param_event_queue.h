// Gesture and value records from the main thread to the audio thread: a 44-slot single-producer
// single-consumer ring, plus an overflow channel that takes whatever does not fit so that the
// main thread never blocks and no record is lost. The consumer takes every ring record before any
// overflow record, so a spilled record may reach the host after ring records pushed later.
//
// Ring positions count modulo 88 (twice the capacity): equal positions mean empty, positions 44
// apart mean full. Each end caches the other end's position and reloads it only when the cached
// value says full (producer) or empty (consumer).
#pragma once

#include "shell/util/overflow_channel.h"
#include "shell/util/param_event.h"

#include <array>
#include <atomic>
#include <clap/all.h>
#include <cstdint>
#include <memory>

namespace nivora::shell {

class ParamEventQueue {
  public:
    static constexpr std::uint32_t capacity = 44;

  private:
    friend class ParamEventProducer;
    friend class ParamEventConsumer;

    static constexpr std::uint32_t position_modulo = 2 * capacity;

    std::array<ParamEvent, capacity> slots_{};
    // Written by the producer (release, after filling the slot), read by the consumer (acquire).
    alignas(128) std::atomic<std::uint32_t> write_position_{0};
    // Written by the consumer (release, after copying the slot out), read by the producer
    // (acquire) before it reuses the slot.
    alignas(128) std::atomic<std::uint32_t> read_position_{0};
    OverflowChannel<ParamEvent> overflow_;
};

// The main thread's end. Lives in the main thread while the instance is active.
class ParamEventProducer {
  public:
    explicit ParamEventProducer(std::shared_ptr<ParamEventQueue> queue);

    // [main thread] Never blocks. When the ring is full, logs a warning and sends the record
    // through the overflow channel (which may allocate).
    void push_param_event(const ParamEvent& event);

  private:
    std::shared_ptr<ParamEventQueue> queue_;
    std::uint32_t write_ = 0;
    std::uint32_t cached_read_ = 0;
};

// The audio thread's end. Lives in the audio processor.
class ParamEventConsumer {
  public:
    explicit ParamEventConsumer(std::shared_ptr<ParamEventQueue> queue);

    // [audio thread, or the thread of an active flush] Writes every waiting record to the host's
    // list: the ring first, then the overflow channel. True when any record was offered, accepted
    // or not. No lock, no allocation, no free.
    bool drain_param_events(const clap_output_events_t* out_events);

  private:
    std::shared_ptr<ParamEventQueue> queue_;
    std::uint32_t read_ = 0;
    std::uint32_t cached_write_ = 0;
};

struct ParamEventQueueEnds {
    ParamEventProducer producer;
    ParamEventConsumer consumer;
};

// [main thread] A new, empty queue (one per activation).
ParamEventQueueEnds make_param_event_queue();

} // namespace nivora::shell
