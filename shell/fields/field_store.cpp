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
    const FieldPair initial{std::clamp(param_info.default_value, param_info.min_value, param_info.max_value), 0.0};
    TripleBufferEnds to_audio = make_triple_buffer(initial);
    TripleBufferEnds to_main = make_triple_buffer(initial);
    return FieldEndPair{
        FieldEnd(param_info.id, param_info.min_value, param_info.max_value, initial.base, std::move(to_audio.writer),
                 std::move(to_main.reader)),
        FieldEnd(param_info.id, param_info.min_value, param_info.max_value, initial.base, std::move(to_main.writer),
                 std::move(to_audio.reader)),
    };
}

} // namespace

FieldStore::FieldStore(std::array<FieldEnd, product::param_count> ends) : ends_(std::move(ends)) {}

FieldStorePair FieldStore::create_pair() {
    const auto table = product::param_table();
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
        std::array<FieldEndPair, product::param_count> fields{make_field(table[I])...};
        return FieldStorePair{
            FieldStore({std::move(fields[I].main)...}),
            FieldStore({std::move(fields[I].audio)...}),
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
        char digits[10];
        const auto result = std::to_chars(digits, digits + sizeof digits, id);
        throw std::out_of_range("Unknown property id: " + std::string(digits, result.ptr));
    }
    return *end;
}

ParamIdList FieldStore::poll_all() {
    ParamIdList changed;
    for (FieldEnd& end : ends_) {
        if (end.poll_peer()) changed.push_back(end.id());
    }
    return changed;
}

void FieldStore::take_changed_ids(ParamIdList& list) {
    for (FieldEnd& end : ends_) {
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
