// Spectrum frames from the audio thread to the editor. Frames live in a small pool owned by the
// stream; pointers circulate through two lock-free rings: filled frames go to the main thread
// (at most two waiting — a third is dropped), used frames come back. The audio thread never
// allocates or frees a frame, and never calls the host for one: the editor's host timer (or,
// without one, the callbacks it asks for every 16 ms) collects them.
#pragma once

#include "product/engine/spectrum_frame.h"
#include "product/engine/spectrum_frame_sink.h"
#include "shell/spectrum/spsc_pointer_ring.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace nivora::shell {

class SpectrumStream;

// The producing end. Taken by activate (moved into the audio processor) and handed back by
// deactivate; at most one exists per stream.
class SpectrumSender final : public product::SpectrumFrameSink {
public:
    // [audio thread]
    product::SpectrumFrame* take_free_frame() override;
    // [audio thread] Queues the frame; with two frames already waiting it is dropped.
    void send_frame(product::SpectrumFrame* frame) override;
    // [audio thread]
    void return_frame(product::SpectrumFrame* frame) override;

private:
    friend class SpectrumStream;
    explicit SpectrumSender(std::shared_ptr<SpectrumStream> stream);

    static constexpr std::size_t spare_capacity = 8;
    std::shared_ptr<SpectrumStream> stream_;
    std::array<product::SpectrumFrame*, spare_capacity> spare_{};
    std::size_t spare_count_ = 0;
};

class SpectrumStream : public std::enable_shared_from_this<SpectrumStream> {
public:
    static constexpr std::size_t queue_capacity = 2;
    static constexpr std::size_t pool_size = 6;

    // [main thread] Creates the frames (unsized).
    static std::shared_ptr<SpectrumStream> create();

    // [main thread, at activation] The sender with every free frame sized to `band_count`, or
    // nothing when the sender is already out.
    std::optional<SpectrumSender> take_sender(std::uint32_t band_count);
    // [main thread, at deactivation]
    void give_back_sender(SpectrumSender sender);

    // [main thread, protocol route] Pops every waiting frame and returns the last one as JSON,
    // or "null" when none was waiting.
    std::string take_latest_json();
    // [main thread] Drops every waiting frame (the editor was hidden: none of them is shown).
    void discard_waiting();

private:
    friend class SpectrumSender;
    SpectrumStream() = default;

    std::vector<std::unique_ptr<product::SpectrumFrame>> frames_; // main thread: created once
    SpscPointerRing<product::SpectrumFrame, queue_capacity> filled_;  // audio -> main
    SpscPointerRing<product::SpectrumFrame, pool_size> recycled_;     // main -> audio
    std::mutex consumer_mutex_; // serialises requests on the consuming side
    // The frames the sender keeps while it is parked here (main thread only).
    std::vector<product::SpectrumFrame*> parked_spares_;
    bool sender_out_ = false;
};

// The frame as the editor's JSON object ("hz", "targetDb", ...).
std::string spectrum_frame_json(const product::SpectrumFrame& frame);

} // namespace nivora::shell
