// The "Fields" domain: the parameters' base values on their main-thread ends, saved as the
// SerializedState JSON in table order.
#pragma once

#include "framework/state/state_domain.h"
#include "shell/fields/field_store.h"
#include "shell/fields/param_id_list.h"

namespace nivora::shell {

class FieldsDomain final : public state::StateDomain {
  public:
    // `fields` is the main-thread store and must outlive the domain.
    explicit FieldsDomain(FieldStore& fields);

    // [main thread] {"parameters":{...},"properties":{}}, parameters in table order.
    Result<Unit> write_payload(state::ByteWriter& writer) const override;

    // [main thread] Reads the whole payload; `set_base` for every parameter of the table that
    // the payload names (clamped; equal values change nothing). Unknown ids are ignored and
    // parameters the payload lacks, or stores as null, keep their value.
    Result<Unit> load(state::ByteReader& reader) override;

    std::string editor_detail() const override;

    // [main thread] Remembers ids whose values changed (the tick's collection step). Every id is
    // a parameter id, so the set never needs more room than the table; an id that does not fit
    // is a programming error and throws std::logic_error.
    void add_changed_ids(const ParamIdList& ids);

    // [main thread] The remembered ids, in the order they were first added; the set is emptied.
    ParamIdList take_changed_ids();

  private:
    std::string payload_text() const;

    FieldStore& fields_;
    ParamIdList changed_ids_;
};

} // namespace nivora::shell
