// One thread's copy of one parameter: its base value, modulation and the effective value the
// engine uses, kept in step with the other thread's copy through two triple buffers. Each end is
// used by one thread at a time (the main thread, or the audio thread while active); hand-over
// between threads happens only at activate and deactivate.
#pragma once

#include "shell/fields/triple_buffer.h"

#include <cstdint>

namespace nivora::shell {

class FieldEnd {
  public:
    // Which values of the other end this end takes. When both threads change a field before
    // either has seen the other's change, the two ends must still end on one value. The
    // audio-thread end settles it: it applies the editor's values and the host's events in one
    // order (process and flush fix which comes first), so it takes every value the main-thread
    // end publishes. The main-thread end takes an audio-thread value only when it was decided
    // after the main-thread end's own newest value had arrived there; an earlier one is about
    // to be replaced on the audio side by that newest value.
    enum class PeerRule { TakeEvery, TakeDecidedAfterOwn };

    // `base` is clamped into [min_value, max_value]; modulation starts at 0; changed starts set.
    FieldEnd(std::uint32_t id, double min_value, double max_value, double base,
             TripleBufferWriter outgoing, TripleBufferReader incoming, PeerRule rule);

    // [owning thread] Clamps into [min, max] and turns -0.0 into 0.0. Non-finite values and
    // values equal to the current base change nothing and return false. Otherwise stores, marks
    // changed, publishes the pair to the other end and returns true.
    bool set_base(double value);

    // [owning thread] Not clamped; -0.0 becomes 0.0. Non-finite amounts and the current amount
    // change nothing and return false. Otherwise stores, marks changed, publishes and returns
    // true.
    bool set_modulation(double amount);

    // [owning thread] Takes the other end's newest pair, if one arrived, the peer rule lets it
    // in and it differs from this end's. True when the values changed (and marks changed).
    bool poll_peer();

    // [owning thread] The changed mark, cleared by the call.
    bool take_changed();

    // [before use] Counts this end's publications in a counter its peer's store watches.
    void count_publications_in(std::atomic<std::uint64_t>* counter) {
        outgoing_.count_publications_in(counter);
    }

    std::uint32_t id() const { return id_; }
    double min_value() const { return min_; }
    double max_value() const { return max_; }
    double base() const { return base_; }
    double modulation() const { return modulation_; }
    // clamp(base + modulation, min, max) as a 32-bit float.
    float effective() const { return effective_; }

  private:
    void store(double base, double modulation);
    void publish();

    TripleBufferWriter outgoing_;
    TripleBufferReader incoming_;
    // This end's publications so far, and the sequence of the newest pair taken from the peer.
    std::uint64_t published_ = 0;
    std::uint64_t taken_ = 0;
    PeerRule rule_;
    double min_;
    double max_;
    double base_;
    double modulation_ = 0.0;
    std::uint32_t id_;
    float effective_ = 0.0f;
    bool changed_ = true;
};

} // namespace nivora::shell
