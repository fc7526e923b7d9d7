/*
 * Builds the main-thread and audio-thread stores as a matched pair and carries parameter values
 * between them. make_field joins one main end and one audio end per parameter through two triple
 * buffers running in opposite directions. create_pair expands the parameter table so each store
 * holds its ends in table order. Each store reads the shared counter of publications coming in and
 * registers its writers with the counter going out, which lets poll_all skip every end when
 * nothing new arrived. Both stores hold the counts block, so the counters outlive every writer
 * that bumps them.
 */
#include "shell/fields/field_store.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>
#include <string>
#include <utility>

namespace nivora::shell {
namespace {

struct FieldEndPair {
    FieldEnd main;
    FieldEnd audio;
};

FieldEndPair make_field(const product::ParamSpec& param_info) {
    // The default is clamped into the range with modulation 0 and both sequence counts at 0, so
    // every slot of both buffers starts at the value the two ends start at.
    const FieldPair initial{std::clamp(param_info.default_value, param_info.min_value, param_info.max_value), 0.0};
    TripleBufferEnds to_audio = make_triple_buffer(initial);
    TripleBufferEnds to_main = make_triple_buffer(initial);
    // The main end writes to_audio and reads to_main under TakeDecidedAfterOwn; the audio end is
    // wired the other way round under TakeEvery.
    return FieldEndPair{
        FieldEnd(param_info.id, param_info.min_value, param_info.max_value, initial.base,
                 std::move(to_audio.writer), std::move(to_main.reader),
                 FieldEnd::PeerRule::TakeDecidedAfterOwn),
        FieldEnd(param_info.id, param_info.min_value, param_info.max_value, initial.base,
                 std::move(to_main.writer), std::move(to_audio.reader),
                 FieldEnd::PeerRule::TakeEvery),
    };
}

} // namespace

FieldStore::FieldStore(std::array<FieldEnd, product::param_count> ends,
                       std::shared_ptr<PublicationCounts> counts,
                       std::atomic<std::uint64_t>* incoming, std::atomic<std::uint64_t>* outgoing)
    : ends_(std::move(ends)), counts_(std::move(counts)), incoming_count_(incoming) {
    // Each writer here bumps the outgoing counter, which is the peer store's incoming counter.
    for (FieldEnd& end : ends_)
        end.count_publications_in(outgoing);
}

FieldStorePair FieldStore::create_pair() {
    const auto table = product::param_table();
    auto counts = std::make_shared<PublicationCounts>();
    // An immediately invoked template lambda expands one element per parameter, because FieldEnd
    // has no default constructor and the arrays cannot be filled afterwards.
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
        std::array<FieldEndPair, product::param_count> fields{make_field(table[I])...};
        return FieldStorePair{
            FieldStore({std::move(fields[I].main)...}, counts, &counts->to_main, &counts->to_audio),
            FieldStore({std::move(fields[I].audio)...}, counts, &counts->to_audio, &counts->to_main),
        };
    }
    (std::make_index_sequence<product::param_count>{});
}

FieldEnd* FieldStore::field_by_id(std::uint32_t id) {
    const auto index = product::param_index(id);
    return index ? &ends_[*index] : nullptr;
}

const FieldEnd* FieldStore::field_by_id(std::uint32_t id) const {
    const auto index = product::param_index(id);
    return index ? &ends_[*index] : nullptr;
}

FieldEnd& FieldStore::field(std::uint32_t id) {
    FieldEnd* end = field_by_id(id);
    if (end == nullptr) {
        // Ten characters hold the longest 32-bit value, 4294967295, so to_chars cannot run out of
        // room.
        char digits[10];
        const auto result = std::to_chars(digits, digits + sizeof digits, id);
        throw std::out_of_range("Unknown property id: " + std::string(digits, result.ptr));
    }
    return *end;
}

ParamIdList FieldStore::poll_all() {
    ParamIdList changed;
    // Acquire: every pair published before the count was raised is visible to the ends below.
    const std::uint64_t published = incoming_count_->load(std::memory_order_acquire);
    // polled_count_ starts at 0 like the counters, so a store whose peer has never published
    // returns an empty list without touching any end.
    if (published == polled_count_) return changed;
    polled_count_ = published;
    for (FieldEnd& end : ends_) {
        if (end.poll_peer()) changed.push_back(end.id());
    }
    return changed;
}

void FieldStore::take_changed_ids(ParamIdList& list) {
    for (FieldEnd& end : ends_) {
        // Checked before take_changed so that no mark is cleared for an id the list could not
        // hold.
        if (list.full()) return;
        if (end.take_changed()) list.push_back(end.id());
    }
}

std::array<ParamValue, product::param_count> FieldStore::base_values() const {
    std::array<ParamValue, product::param_count> values{};
    for (std::size_t i = 0; i < ends_.size(); ++i)
        values[i] = {ends_[i].id(), ends_[i].base()};
    return values;
}

} // namespace nivora::shell
