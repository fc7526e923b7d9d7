#include "shell/fields/triple_buffer.h"

#include <utility>

namespace nivora::shell {

TripleBuffer::TripleBuffer(FieldPair initial) {
    for (Slot& slot : slots_)
        slot.pair = initial;
}

TripleBufferWriter::TripleBufferWriter(std::shared_ptr<TripleBuffer> buffer)
    : buffer_(std::move(buffer)) {}

void TripleBufferWriter::publish(const FieldPair& pair) {
    buffer_->slots_[back_].pair = pair;
    const std::uint8_t old = buffer_->exchange_.exchange(
        static_cast<std::uint8_t>(back_ | TripleBuffer::fresh_bit), std::memory_order_acq_rel);
    back_ = old & TripleBuffer::index_mask;
    // After the exchange: a reader that sees the new count also sees the fresh pair.
    if (counter_ != nullptr) counter_->fetch_add(1, std::memory_order_release);
}

TripleBufferReader::TripleBufferReader(std::shared_ptr<TripleBuffer> buffer)
    : buffer_(std::move(buffer)) {}

bool TripleBufferReader::take_newest(FieldPair& out) {
    // Relaxed is enough for the peek: only this reader clears the fresh bit, and the exchange
    // below is what synchronises with the writer.
    if ((buffer_->exchange_.load(std::memory_order_relaxed) & TripleBuffer::fresh_bit) == 0) {
        return false;
    }
    const std::uint8_t old = buffer_->exchange_.exchange(front_, std::memory_order_acq_rel);
    front_ = old & TripleBuffer::index_mask;
    out = buffer_->slots_[front_].pair;
    return true;
}

TripleBufferEnds make_triple_buffer(FieldPair initial) {
    auto buffer = std::make_shared<TripleBuffer>(initial);
    return TripleBufferEnds{TripleBufferWriter(buffer), TripleBufferReader(buffer)};
}

} // namespace nivora::shell
