#include "shell/spectrum/spectrum_stream.h"

#include <charconv>
#include <cmath>
#include <span>

namespace nivora::shell {

SpectrumSender::SpectrumSender(std::shared_ptr<SpectrumStream> stream)
    : stream_(std::move(stream)) {}

product::SpectrumFrame* SpectrumSender::take_free_frame() {
    if (spare_count_ == 0) {
        // Frames the main thread has finished with.
        while (spare_count_ < spare_capacity) {
            product::SpectrumFrame* frame = stream_->recycled_.try_pop();
            if (frame == nullptr) break;
            spare_[spare_count_++] = frame;
        }
    }
    if (spare_count_ == 0) return nullptr;
    return spare_[--spare_count_];
}

void SpectrumSender::send_frame(product::SpectrumFrame* frame) {
    if (!stream_->filled_.try_push(frame)) return_frame(frame);
}

void SpectrumSender::return_frame(product::SpectrumFrame* frame) {
    // The pool is smaller than the spare array, so a returned frame always fits.
    if (spare_count_ < spare_capacity) spare_[spare_count_++] = frame;
}

std::shared_ptr<SpectrumStream> SpectrumStream::create() {
    std::shared_ptr<SpectrumStream> stream(new SpectrumStream());
    for (std::size_t i = 0; i < pool_size; ++i) {
        stream->frames_.push_back(std::make_unique<product::SpectrumFrame>());
        stream->parked_spares_.push_back(stream->frames_.back().get());
    }
    return stream;
}

std::optional<SpectrumSender> SpectrumStream::take_sender(std::uint32_t band_count) {
    if (sender_out_) return std::nullopt;
    // Everything the audio side could use is sized now; frames still waiting for the editor keep
    // their old size and are resized the next time the sender is taken.
    while (product::SpectrumFrame* frame = recycled_.try_pop()) parked_spares_.push_back(frame);
    SpectrumSender sender(shared_from_this());
    for (product::SpectrumFrame* frame : parked_spares_) {
        if (!frame->sized_for(band_count)) frame->resize_for(band_count);
        sender.spare_[sender.spare_count_++] = frame;
    }
    parked_spares_.clear();
    sender_out_ = true;
    return sender;
}

void SpectrumStream::give_back_sender(SpectrumSender sender) {
    for (std::size_t i = 0; i < sender.spare_count_; ++i) parked_spares_.push_back(sender.spare_[i]);
    sender.spare_count_ = 0;
    sender_out_ = false;
}

std::string SpectrumStream::take_latest_json() {
    std::lock_guard lock(consumer_mutex_);
    product::SpectrumFrame* latest = nullptr;
    while (product::SpectrumFrame* frame = filled_.try_pop()) {
        if (latest != nullptr) (void)recycled_.try_push(latest);
        latest = frame;
    }
    if (latest == nullptr) return "null";
    std::string json = spectrum_frame_json(*latest);
    (void)recycled_.try_push(latest);
    return json;
}

void SpectrumStream::discard_waiting() {
    std::lock_guard lock(consumer_mutex_);
    while (product::SpectrumFrame* frame = filled_.try_pop()) (void)recycled_.try_push(frame);
}

std::string spectrum_frame_json(const product::SpectrumFrame& frame) {
    std::string out;
    out.reserve(frame.hz.size() * 5 * 10 + 100);
    // The frame holds linear levels; only the frames actually served are converted to dB. Each
    // value is written as its float's own shortest round-trip digits (not a double's, which would
    // double the text), so the editor reads back exactly the float the engine made; the floor,
    // where most bands rest, comes out as a bare -60.
    auto append_array = [&out](const char* key, const std::vector<float>& values, bool in_db) {
        out += '"';
        out += key;
        out += "\":[";
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (i != 0) out += ',';
            const float value = in_db ? product::spectrum_db(values[i]) : values[i];
            if (std::isfinite(value)) {
                char text[32];
                const auto written = std::to_chars(text, text + sizeof text, value);
                out.append(text, written.ptr);
            } else {
                out += "null";
            }
        }
        out += ']';
    };
    out += '{';
    append_array("hz", frame.hz, false);
    out += ',';
    append_array("targetDb", frame.target, true);
    out += ',';
    append_array("sparkleLeftDb", frame.left, true);
    out += ',';
    append_array("sparkleRightDb", frame.right, true);
    out += ',';
    append_array("sparkleShimmerDb", frame.shimmer, true);
    out += '}';
    return out;
}

} // namespace nivora::shell
