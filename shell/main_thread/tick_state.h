// What the main-thread tick keeps between runs: the state domains, the editor message channel,
// the gesture sets, the flags, the notifications waiting for the host, the user-facing errors
// and the hooks of the editor host, the presets and the undo history. Main thread only.
#pragma once

#include "framework/state/state_blob.h"
#include "framework/state/state_domain.h"
#include "shell/fields/field_store.h"
#include "shell/fields/param_id_list.h"
#include "shell/main_thread/deferred_editor_requests.h"
#include "shell/main_thread/gesture_bookkeeping.h"
#include "shell/main_thread/pending_host_notifications.h"
#include "shell/main_thread/tick_hooks.h"
#include "shell/main_thread/user_errors.h"
#include "shell/state/fields_domain.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace nivora::shell {

// Field values the main thread took over outside a tick step (host events, audio-thread values
// taken before a save): the next tick shows them to the editor and weighs them for the dirty
// mark as if its own steps had taken them.
struct CarriedFieldChanges {
    ParamIdList editor_update_ids;
    bool values_changed = false; // raises the dirty check unless the state was just loaded

    void add_id(std::uint32_t id);
};

class TickState {
  public:
    // `fields` is the main-thread field store; it must outlive this state.
    explicit TickState(FieldStore& fields);

    // Presets and undo plug in here; their domains join the blob in the order Fields,
    // PresetMeta, Undo, and the tick watches them for the editor.
    void install_presets(std::unique_ptr<PresetHooks> presets);
    void install_undo(std::unique_ptr<UndoHooks> undo);
    void install_editor_host(std::unique_ptr<EditorHostHooks> editor);

    PresetHooks* presets() { return presets_.get(); }
    UndoHooks* undo() { return undo_.get(); }
    EditorHostHooks& editor() { return *editor_; }

    // [main thread] The web view host queues raw message texts here, in arrival order.
    void post_editor_message(std::string text) { editor_messages.push_back(std::move(text)); }

    FieldsDomain fields_domain;
    state::StateDomains domains;

    // Set by a successful host load, read and cleared at the start of the next tick.
    bool state_just_loaded_by_host = false;
    std::vector<std::string> editor_messages;
    ActiveGestureSet parameter_gestures;
    ActiveGestureSet property_gestures;
    // Set when a tick queued something for the host; on_main_thread then asks for a flush.
    bool request_flush = false;
    std::optional<double> last_tempo_shown;
    // The audio state last sent to the editor: the sample rate while activated.
    std::optional<double> audio_sample_rate;
    PendingHostNotifications pending_host_notifications;
    // request_flush was called for the pending notifications; cleared when they are taken.
    bool flush_requested_for_pending = false;
    CarriedFieldChanges carried;
    UserErrors errors;
    DeferredEditorRequests deferred_requests;
    std::shared_ptr<state::DomainWatcher> preset_meta_editor_watcher;
    std::shared_ptr<state::DomainWatcher> undo_editor_watcher;

    // A tick is running; an on_main_thread arriving now (from a modal loop inside the tick) is
    // deferred to a later callback.
    bool running = false;
    // Editor timer fires since the host last called on_main_thread (see timer_tick).
    int timer_fires_since_callback = 0;
    bool reported_missing_callbacks = false;

  private:
    void rebuild_domains();

    std::unique_ptr<EditorHostHooks> editor_ = std::make_unique<EditorHostHooks>();
    std::unique_ptr<PresetHooks> presets_;
    std::unique_ptr<UndoHooks> undo_;
};

} // namespace nivora::shell
