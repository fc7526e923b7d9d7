// One thread's ends of the eleven parameter fields, in table order. A store is made in pairs:
// the main-thread store stays with the main thread; the audio-thread store moves into the audio
// processor at activate and back at deactivate. Every operation runs on the thread that
// currently owns the store.
#pragma once

#include "product/params/param_table.h"
#include "shell/fields/field_end.h"
#include "shell/fields/param_id_list.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

namespace nivora::shell {

struct ParamValue {
    std::uint32_t id;
    double value;
};

struct FieldStorePair;

class FieldStore {
  public:
    // [main thread] Both ends of every field at the parameter's default (clamped into its
    // range), modulation 0 and the changed mark set, joined by two triple buffers per field.
    static FieldStorePair create_pair();

    // The end of a known id, or null for an unknown one (host events, state files).
    FieldEnd* field_by_id(std::uint32_t id);
    const FieldEnd* field_by_id(std::uint32_t id) const;

    // The end of an id that must be known. The product has no non-parameter properties, so an
    // id outside the table throws std::out_of_range "Unknown property id: <id>".
    FieldEnd& field(std::uint32_t id);

    // `poll_peer` on every end; the ids whose values changed, in table order. Looks at no end
    // when the other thread has published nothing since the last call.
    ParamIdList poll_all();

    // `take_changed` on every end, appending the ids whose mark was set, in table order. Stops
    // early, leaving the remaining marks set, if the list fills up.
    void take_changed_ids(ParamIdList& list);

    // Id and base of every parameter, in table order.
    std::array<ParamValue, product::param_count> base_values() const;

    std::array<FieldEnd, product::param_count>& ends() { return ends_; }
    const std::array<FieldEnd, product::param_count>& ends() const { return ends_; }

  private:
    // Publications by each thread's ends, each on its own cache line; shared by both stores.
    struct PublicationCounts {
        alignas(128) std::atomic<std::uint64_t> to_main{0};
        alignas(128) std::atomic<std::uint64_t> to_audio{0};
    };

    FieldStore(std::array<FieldEnd, product::param_count> ends,
               std::shared_ptr<PublicationCounts> counts, std::atomic<std::uint64_t>* incoming,
               std::atomic<std::uint64_t>* outgoing);

    std::array<FieldEnd, product::param_count> ends_;
    std::shared_ptr<PublicationCounts> counts_;
    const std::atomic<std::uint64_t>* incoming_count_;
    std::uint64_t polled_count_ = 0;
};

struct FieldStorePair {
    FieldStore main;
    FieldStore audio;
};

} // namespace nivora::shell
