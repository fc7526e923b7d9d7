/*
 * Checks a preset file by loading it into a throwaway set of domains shaped like an instance's: a
 * fresh field store, an empty preset meta, and an undo domain whose history hook discards what it
 * receives. Everything is local to the call, so no instance changes, and the result is either
 * success or the load's own error.
 */
#include "shell/presets/preset_check.h"

#include "framework/state/domain_names.h"
#include "framework/state/preset_meta.h"
#include "framework/state/undo_state_domain.h"
#include "shell/fields/field_store.h"
#include "shell/state/fields_domain.h"

#include <string>

namespace nivora::shell {
namespace {

// The check only needs an undo payload to decode, as a load would decode it.
class DroppedHistory final : public state::UndoDomainHook {
  public:
    // Hands out an empty payload and ignores any replacement, so a history in the file is decoded
    // and then dropped.
    state::UndoPayload undo_payload() const override { return {}; }
    void replace_history(state::UndoPayload /*payload*/) override {}
    std::string editor_detail() const override { return {}; }
};

} // namespace

Result<Unit, PresetFileError> check_preset_file(const std::filesystem::path& path) {
    FieldStorePair fields = FieldStore::create_pair();
    FieldsDomain fields_domain(fields.main);
    state::PresetMetaDomain meta_domain(std::string(state::preset_meta_domain_name),
                                        state::PresetMeta{}, true);
    DroppedHistory history;
    state::UndoStateDomain undo_domain(history);
    state::StateDomains domains;
    domains.add(fields_domain);
    domains.add(meta_domain);
    domains.add(undo_domain);
    // The domains go out of scope on return and take the loaded values with them.
    return load_preset_file(path, domains);
}

} // namespace nivora::shell
