// Input and output event lists for process and flush calls.
#pragma once

#include <clap/all.h>

#include <algorithm>
#include <array>

#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace nivora::testing {

class InputEvents {
public:
    InputEvents();
    template <class Event>
    void add(const Event& event) {
        std::vector<std::uint8_t> bytes(sizeof(Event));
        std::memcpy(bytes.data(), &event, sizeof(Event));
        events_.push_back(std::move(bytes));
    }
    void add_param_value(clap_id id, double value, uint32_t time = 0);
    void add_param_mod(clap_id id, double amount, uint32_t time = 0);
    // Makes get answer null for this index, as a broken host list might; clear undoes it.
    void answer_null_at(uint32_t index) { null_at_ = index; }
    void clear() {
        events_.clear();
        null_at_ = std::numeric_limits<uint32_t>::max();
    }
    const clap_input_events_t* clap() const { return &list_; }

private:
    std::vector<std::vector<std::uint8_t>> events_;
    uint32_t null_at_ = std::numeric_limits<uint32_t>::max();
    clap_input_events_t list_{};
};

// Accepts up to `capacity` events; beyond it try_push refuses. A finite capacity is reserved up
// front, so accepting events does not allocate (audio-thread tests rely on that).
class OutputEvents {
public:
    explicit OutputEvents(std::size_t capacity = std::numeric_limits<std::size_t>::max());
    const clap_output_events_t* clap() const { return &list_; }
    std::size_t refused = 0;
    using StoredEvent = std::array<std::uint8_t, 128>;
    std::vector<StoredEvent> events;
    const clap_event_header_t& header(std::size_t i) const {
        return *reinterpret_cast<const clap_event_header_t*>(events[i].data());
    }
    template <class Event>
    Event as(std::size_t i) const {
        Event e{};
        std::memcpy(&e, events[i].data(), std::min(sizeof(Event), events[i].size()));
        static_assert(sizeof(Event) <= sizeof(StoredEvent));
        return e;
    }

private:
    std::size_t capacity_;
    clap_output_events_t list_{};
};

// Owned float buffers for one stereo input and one stereo output port.
struct StereoBuffers {
    explicit StereoBuffers(uint32_t frames, uint32_t in_channels = 2, uint32_t out_channels = 2);
    std::vector<std::vector<float>> in, out;
    std::vector<float*> in_ptrs, out_ptrs;
    clap_audio_buffer_t input{}, output{};
    clap_process_t process(uint32_t frames, const clap_input_events_t* in_events,
                           const clap_output_events_t* out_events);
};

} // namespace nivora::testing
