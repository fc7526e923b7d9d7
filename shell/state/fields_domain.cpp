/*
 * Saves and restores the store's base values as the "Fields" state domain. payload_text serialises
 * every base value into SerializedState text, which both the saved payload and the editor detail
 * reuse; load reads the whole payload back and applies it to each end by id. Separately it keeps a
 * duplicate-free list of changed ids that the tick fills and then takes in one go.
 */
#include "shell/state/fields_domain.h"

#include "framework/state/domain_names.h"
#include "framework/state/serialized_state.h"

#include <algorithm>
#include <stdexcept>

namespace nivora::shell {

FieldsDomain::FieldsDomain(FieldStore& fields)
    : StateDomain(std::string(state::fields_domain_name)), fields_(fields) {}

std::string FieldsDomain::payload_text() const {
    state::SerializedState serialized;
    for (const ParamValue& parameter : fields_.base_values()) {
        // One field group: ids are unique, so adding cannot fail.
        (void)serialized.add_parameter(parameter.id, parameter.value);
    }
    return state::write_serialized_state(serialized);
}

Result<Unit> FieldsDomain::write_payload(state::ByteWriter& writer) const {
    return state::write_bytes(writer, payload_text());
}

Result<Unit> FieldsDomain::load(state::ByteReader& reader) {
    auto bytes = state::read_to_end(reader);
    // A read or parse failure returns before any set_base, so a bad payload leaves every value as
    // it was.
    if (!bytes) return Result<Unit>::failure(bytes.error());
    auto parsed = state::read_serialized_state(state::as_text(*bytes));
    if (!parsed) return Result<Unit>::failure(parsed.error());
    const auto& parameters = parsed->parameters;
    // The loop runs over the table's ends rather than the payload's entries, so a payload id that
    // no end has is never looked at.
    for (FieldEnd& end : fields_.ends()) {
        // The last entry wins, as a JSON reader would take the last of repeated members.
        const auto found = std::find_if(parameters.rbegin(), parameters.rend(),
                                        [&](const auto& entry) { return entry.first == end.id(); });
        if (found != parameters.rend()) end.set_base(found->second);
    }
    return Unit{};
}

std::string FieldsDomain::editor_detail() const {
    return payload_text();
}

void FieldsDomain::add_changed_ids(const ParamIdList& ids) {
    for (const std::uint32_t id : ids) {
        // An id already held is skipped, so adding [5,2] and then [2,7] leaves [5,2,7].
        if (std::find(changed_ids_.begin(), changed_ids_.end(), id) != changed_ids_.end()) continue;
        if (!changed_ids_.push_back(id)) {
            throw std::logic_error("FieldChangeSet capacity too low, would allocate");
        }
    }
}

ParamIdList FieldsDomain::take_changed_ids() {
    // Copies the list before clearing it, so the caller gets the ids and the next addition starts
    // from an empty set.
    ParamIdList ids = changed_ids_;
    changed_ids_.clear();
    return ids;
}

} // namespace nivora::shell
