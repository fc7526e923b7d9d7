/*
 * Keeps the tick's list of state domains in step with the optional preset and undo hooks. Each
 * install replaces its hook, takes a fresh editor watcher from the new hook's domain (or clears
 * the watcher when the hook is null), and then rebuilds the list from scratch. The editor-host
 * hook is never null, because a null install falls back to a default one.
 */
#include "shell/main_thread/tick_state.h"

#include <algorithm>

namespace nivora::shell {

void CarriedFieldChanges::add_id(std::uint32_t id) {
    // A linear search keeps each id once, in order of first arrival: adding 7, 3, 7 leaves [7, 3].
    if (std::find(editor_update_ids.begin(), editor_update_ids.end(), id) !=
        editor_update_ids.end()) {
        return;
    }
    // Only parameter ids arrive here, so the list has room for every one.
    (void)editor_update_ids.push_back(id);
}

TickState::TickState(FieldStore& fields) : fields_domain(fields) {
    // With no presets or undo installed yet, the list holds the fields domain alone.
    rebuild_domains();
}

void TickState::install_presets(std::unique_ptr<PresetHooks> presets) {
    presets_ = std::move(presets);
    // The watcher is taken from the hook just moved in, so it watches the new domain; a null hook
    // also drops the old watcher.
    preset_meta_editor_watcher = presets_ ? presets_->preset_meta_domain().add_watcher() : nullptr;
    rebuild_domains();
}

void TickState::install_undo(std::unique_ptr<UndoHooks> undo) {
    undo_ = std::move(undo);
    undo_editor_watcher = undo_ ? undo_->undo_domain().add_watcher() : nullptr;
    rebuild_domains();
}

void TickState::install_editor_host(std::unique_ptr<EditorHostHooks> editor) {
    editor_ = editor ? std::move(editor) : std::make_unique<EditorHostHooks>();
}

void TickState::rebuild_domains() {
    // Starting from an empty list keeps the order Fields, PresetMeta, Undo whatever order the
    // installs come in, and drops the domain of a hook that was replaced.
    domains = state::StateDomains{};
    domains.add(fields_domain);
    if (presets_) domains.add(presets_->preset_meta_domain());
    if (undo_) domains.add(undo_->undo_domain());
}

} // namespace nivora::shell
