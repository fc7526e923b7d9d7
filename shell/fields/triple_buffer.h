// A triple buffer for one field's (base, modulation) pair: one writer thread publishes, one
// reader thread takes the newest pair. Neither side ever blocks or allocates, and the reader
// never sees a pair torn between two publications: only whole slots change hands.
//
// Three slots: the writer owns one (back), the reader owns one (front), the third (middle) sits
// in the exchange byte. Publishing swaps the back slot into the middle and marks it fresh; taking
// swaps the front slot into the middle and clears the mark. A writer that publishes several
// times before the reader looks overwrites the middle each time, so only the newest survives.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

namespace nivora::shell {

struct FieldPair {
    double base = 0.0;
    double modulation = 0.0;
    // The writing end's count of its own publications, this one included, and the count of the
    // reading end's publications the writer had taken when it published: tells the reader
    // whether the pair was decided before or after the reader's own newest value arrived.
    std::uint64_t sequence = 0;
    std::uint64_t seen = 0;
};

// The state shared by one writer and one reader; kept alive by both ends.
class TripleBuffer {
  public:
    explicit TripleBuffer(FieldPair initial);

  private:
    friend class TripleBufferWriter;
    friend class TripleBufferReader;

    static constexpr std::uint8_t index_mask = 0b011;
    static constexpr std::uint8_t fresh_bit = 0b100;

    // Each slot on its own cache line (128 bytes covers adjacent-line prefetch) so that the
    // writer filling its back slot never shares a line with the reader reading its front slot.
    struct alignas(128) Slot {
        FieldPair pair;
    };
    std::array<Slot, 3> slots_;
    // Bits 0-1: index of the middle slot; bit 2: the middle slot holds a pair the reader has not
    // taken. Changed by both ends, only by exchange (acq_rel): the release hands over the slot
    // just written or read, the acquire takes over the slot the other end handed in.
    alignas(128) std::atomic<std::uint8_t> exchange_{0};
};

class TripleBufferWriter {
  public:
    explicit TripleBufferWriter(std::shared_ptr<TripleBuffer> buffer);

    // [writer thread] Makes the pair the newest one, then counts it in the group's publication
    // counter if the buffer belongs to one. Wait-free.
    void publish(const FieldPair& pair);
    // [before use] The counter shared by every buffer one thread writes to the same reader; it
    // must outlive this writer.
    void count_publications_in(std::atomic<std::uint64_t>* counter) { counter_ = counter; }

  private:
    std::shared_ptr<TripleBuffer> buffer_;
    std::atomic<std::uint64_t>* counter_ = nullptr;
    std::uint8_t back_ = 1;
};

class TripleBufferReader {
  public:
    explicit TripleBufferReader(std::shared_ptr<TripleBuffer> buffer);

    // [reader thread] True and the newest pair when something was published since the last
    // take; false (out unchanged) otherwise. Wait-free.
    bool take_newest(FieldPair& out);

  private:
    std::shared_ptr<TripleBuffer> buffer_;
    std::uint8_t front_ = 2;
};

struct TripleBufferEnds {
    TripleBufferWriter writer;
    TripleBufferReader reader;
};

// [main thread] One allocation; all three slots start as `initial`, nothing fresh.
TripleBufferEnds make_triple_buffer(FieldPair initial);

} // namespace nivora::shell
