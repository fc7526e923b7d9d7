/*
 * Applies every main-thread change of an instance in one fixed order: host input events, values
 * taken back from the audio thread, decoded editor messages, presets and undo. It then tells the
 * editor, the host and the audio thread what changed. The public entry points go through run_tick
 * with a TickCaller, and that caller decides where host notifications go. Each tick builds a fresh
 * TickContext that its steps read and fill, while TickState keeps what lasts between ticks:
 * carried field changes, pending host notifications, the running flag and request_flush. A call
 * that finds a tick already running never nests one, and editor messages left unhandled at the end
 * throw.
 */
#include "shell/main_thread/tick.h"

#include "framework/json/json_number.h"
#include "framework/log/logger.h"
#include "shell/main_thread/main_thread.h"
#include "shell/util/param_event_writer.h"

#include <cmath>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace nivora::shell {
namespace {

constexpr std::string_view log_target = "vesk_plugin::shell::main_thread";

// Merges the given lambdas into one visitor, so std::visit can pick the overload that matches the
// active alternative.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
// The deduction guide lets `Overloaded{...}` take its base types from the lambdas, which cannot be
// named.
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// Keeps `running` set for the length of a tick, also when a step throws.
class RunningScope {
  public:
    explicit RunningScope(bool& running) : running_(running) { running_ = true; }
    // Clearing the flag in the destructor also covers unwinding, so a throw such as step 22's
    // logic_error cannot leave `running` set. If it stayed set, every later on_main_thread_tick
    // would only ask for another callback.
    ~RunningScope() { running_ = false; }
    // A copy would clear the shared flag when it is destroyed, which could be before the tick
    // ends.
    RunningScope(const RunningScope&) = delete;
    RunningScope& operator=(const RunningScope&) = delete;

  private:
    bool& running_;
};

// Hands every message of group G to `handle`, in arrival order, and removes it from the list.
template <class G, class Handle>
void take_messages(std::vector<EditorMessage>& messages, Handle&& handle) {
    // Messages of other groups move to `rest` in their order, so later steps still see arrival
    // order. Example: [Builtin a, State b, Builtin c] with G = Builtin handles a, then c, and
    // leaves [b].
    std::vector<EditorMessage> rest;
    for (EditorMessage& message : messages) {
        if (auto* grouped = std::get_if<G>(&message)) {
            handle(*grouped);
        } else {
            rest.push_back(std::move(message));
        }
    }
    messages = std::move(rest);
}

template <class G>
void drop_messages(std::vector<EditorMessage>& messages) {
    // The empty handler only removes the group; the tick needs this because step 22 throws when
    // any message is left.
    take_messages<G>(messages, [](const G&) {});
}

bool same_tempo(double a, double b) {
    // NaN compares unequal to itself, so without the isnan case a NaN tempo would be sent to the
    // editor on every tick.
    return a == b || (std::isnan(a) && std::isnan(b));
}

void apply_host_input_events(MainThread& main, const clap_input_events_t* in_events) {
    // A null list or a missing callback applies nothing.
    if (in_events == nullptr || in_events->size == nullptr || in_events->get == nullptr) return;
    CarriedFieldChanges& carried = main.tick_state.carried;
    const std::uint32_t count = in_events->size(in_events);
    for (std::uint32_t i = 0; i < count; ++i) {
        const clap_event_header_t* header = in_events->get(in_events, i);
        if (header == nullptr || header->space_id != CLAP_CORE_EVENT_SPACE_ID) continue;
        // The size check comes before the cast, so a shorter event is never read as the full
        // struct.
        if (header->type == CLAP_EVENT_PARAM_VALUE &&
            header->size >= sizeof(clap_event_param_value_t)) {
            const auto& event = *reinterpret_cast<const clap_event_param_value_t*>(header);
            FieldEnd* end = main.fields.field_by_id(event.param_id);
            if (end == nullptr) continue;
            // Only a changed base marks values_changed, which weighs on the dirty mark. The id is
            // carried either way, so the editor is shown the field.
            if (end->set_base(event.value)) carried.values_changed = true;
            carried.add_id(event.param_id);
        } else if (header->type == CLAP_EVENT_PARAM_MOD &&
                   header->size >= sizeof(clap_event_param_mod_t)) {
            const auto& event = *reinterpret_cast<const clap_event_param_mod_t*>(header);
            FieldEnd* end = main.fields.field_by_id(event.param_id);
            // Modulation carries the id only when set_modulation reports a change, and it never
            // sets values_changed.
            if (end != nullptr && end->set_modulation(event.amount)) carried.add_id(event.param_id);
        }
    }
}

void log_gesture(const ParamEvent& event) {
    // Only gesture begin and end are logged, and only when Info is enabled.
    if (event.kind == ParamEventKind::Value || !log::enabled(log::Level::Info)) return;
    const char* what = event.kind == ParamEventKind::GestureBegin ? "Parameter gesture begin: "
                                                                  : "Parameter gesture end: ";
    log::write(log::Level::Info, log_target, what + json::unsigned_text(event.param_id));
}

// What waited for the host while the instance was inactive; the next wait asks for a flush
// again.
std::vector<ParamEvent> take_pending_notifications(TickState& state) {
    // Taking the store resets the flag, so a change made later while inactive asks for a flush
    // again.
    state.flush_requested_for_pending = false;
    return state.pending_host_notifications.take_all();
}

// Into this activation's queue, for the audio thread to forward; true when anything was pushed.
bool push_to_queue(MainThread& main, const std::vector<ParamEvent>& events) {
    // Each event is logged, then pushed in order; the result tells the caller whether a flush is
    // worth requesting.
    for (const ParamEvent& event : events) {
        log_gesture(event);
        main.queue_producer->push_param_event(event);
    }
    return !events.empty();
}

// Step 20: where the host's notifications go.
void send_host_notifications(MainThread& main, TickContext& tick,
                             const clap_output_events_t* out_events) {
    TickState& state = main.tick_state;
    // The tick's gesture events and value changes are merged into the events the host must hear.
    // The caller then chooses the destination: a flush's output list, nothing at construction, the
    // queue when activated, or the pending store.
    const std::vector<ParamEvent> notifications =
        host_notifications(tick.gesture_events, tick.host_value_changes);
    switch (tick.caller) {
    case TickCaller::HostFlush:
        // Pending events are written before this tick's events, so the host hears older changes
        // first.
        for (const ParamEvent& event : take_pending_notifications(state)) {
            write_param_event(out_events, event);
        }
        for (const ParamEvent& event : notifications)
            write_param_event(out_events, event);
        return;
    case TickCaller::Construction:
        // The start-up state is no user change: the host is not told.
        return;
    case TickCaller::MainThreadCallback:
        break;
    }
    if (main.queue_producer) {
        const bool pending = push_to_queue(main, take_pending_notifications(state));
        // The notifications push sits left of `||`, so it runs even when `pending` is already
        // true.
        if (push_to_queue(main, notifications) || pending) state.request_flush = true;
        return;
    }
    // Not activated: there is no queue. The host would otherwise never learn of these changes,
    // so they wait for its next flush. One request_flush asks for it; a host that does not
    // answer is not asked again with every change.
    for (const ParamEvent& event : notifications)
        state.pending_host_notifications.append(event);
    // Example: changes in three inactive ticks. The first sets request_flush and the flag, and the
    // next two only append. The flag stays set until a flush or an activation takes the store.
    if (!notifications.empty() && !state.flush_requested_for_pending) {
        state.request_flush = true;
        state.flush_requested_for_pending = true;
    }
}

void handle_state_message(MainThread& main, TickContext& tick, const StateMessage& message) {
    namespace m = editor_message;
    std::visit(Overloaded{
                   [&](const m::RequestState&) {
                       log::write(log::Level::Debug, log_target, "editor requested full state");
                       // Makes step 21 send the full state push instead of separate domain events.
                       tick.full_state = true;
                   },
                   // A gesture of an id that is no parameter would reach the host as an
                   // event for a parameter it was never told of: dropped, like its values.
                   [&](const m::BeginParameterGesture& g) {
                       if (main.fields.field_by_id(g.id) == nullptr) return;
                       // `true` marks a begin and `false` an end; step 8 turns these lists into
                       // gesture events.
                       tick.parameter_gesture_list.push_back({g.id, true});
                   },
                   [&](const m::EndParameterGesture& g) {
                       if (main.fields.field_by_id(g.id) == nullptr) return;
                       tick.parameter_gesture_list.push_back({g.id, false});
                   },
                   [&](const m::SetParameterValue& set) {
                       // An id that is no parameter, or a value that is not finite, changes
                       // nothing.
                       FieldEnd* end = main.fields.field_by_id(set.id);
                       if (end == nullptr || !end->set_base(set.base)) return;
                       // The value is read back through base() after set_base, so host and undo
                       // get what the field holds.
                       tick.host_value_changes.push_back({set.id, end->base()});
                       tick.record_undo_change(set.id, end->base());
                       // Changed is the highest level, so later raises cannot lower it.
                       tick.raise_dirty(DirtyCheck::Changed);
                   },
                   [&](const m::BeginPropertyGesture& g) {
                       tick.property_gesture_list.push_back({g.id, true});
                   },
                   [&](const m::EndPropertyGesture& g) {
                       tick.property_gesture_list.push_back({g.id, false});
                   },
                   [&](const m::SetPropertyValue&) {
                       // This plug-in declares no properties.
                   },
               },
               message);
}

void decode_editor_messages(TickState& state, TickContext& tick) {
    // std::exchange leaves the state's list empty. A message that fails to decode is logged with
    // its text and dropped.
    for (std::string& text : std::exchange(state.editor_messages, {})) {
        auto message = decode_editor_message(text);
        if (!message) {
            log::write(log::Level::Error, log_target,
                       "Error deserializing message from web view: " + message.error() +
                           ". Message content: " + text);
            continue;
        }
        tick.unhandled_editor_messages.push_back(std::move(*message));
    }
}

void apply_preset_load(MainThread& main, TickContext& tick) {
    tick.preset_loaded = true;
    // This tick's earlier user changes are discarded and replaced by every field's base value, so
    // host, editor and undo all see the whole preset.
    tick.host_value_changes.clear();
    tick.undo_field_changes.clear();
    for (const ParamValue& value : main.fields.base_values()) {
        tick.host_value_changes.push_back(value);
        tick.editor_updates.push_back({value.id, std::nullopt});
        tick.record_undo_change(value.id, value.value);
    }
    // The tick that ends construction has no engine to reset yet.
    if (tick.caller != TickCaller::Construction && main.engine_reset) main.engine_reset->request();
}

void run_undo_step(MainThread& main, TickContext& tick) {
    TickState& state = main.tick_state;
    UndoHooks* undo = state.undo();
    if (undo == nullptr) {
        // Without undo hooks, undo and redo messages are dropped so that step 22 does not throw.
        drop_messages<UndoMessage>(tick.unhandled_editor_messages);
        return;
    }
    // The hook interface requires this call order.
    undo->handle_host_requests(main, tick);
    undo->initialise_if_empty(main);
    undo->record_field_changes(main, tick);
    int undo_count = 0;
    int redo_count = 0;
    // Only counts are kept, not their order: Undo, Redo, Undo gives undo_count 2 and redo_count 1.
    take_messages<UndoMessage>(tick.unhandled_editor_messages, [&](const UndoMessage& message) {
        (std::holds_alternative<editor_message::Undo>(message) ? undo_count : redo_count) += 1;
    });
    // Reads the state's gesture sets after step 8, so gestures opened in earlier ticks count too.
    const bool gesture_active =
        !state.parameter_gestures.empty() || !state.property_gestures.empty();
    undo->handle_editor_requests(main, tick, undo_count, redo_count, gesture_active);
}

void run_deferred_requests(MainThread& main) {
    TickState& state = main.tick_state;
    // take_all drains the requests, so each runs once, in order.
    for (DeferredEditorRequest& request : state.deferred_requests.take_all()) {
        std::visit(Overloaded{
                       [&](UserErrorRequest& error) { push_error(main, std::move(error.message)); },
                       [&](EditorEvent& event) { state.editor().dispatch_event(event); },
                       [&](PopupMenuRequest& menu) { state.editor().show_popup_menu(main, menu); },
                   },
                   request);
    }
}

void send_editor_updates(MainThread& main, const TickContext& tick) {
    EditorHostHooks& editor = main.tick_state.editor();
    // A property update carries its value. A parameter update reads base and modulation when sent,
    // so repeated ids show the newest value, and an id with no field is skipped.
    for (const EditorUpdate& update : tick.editor_updates) {
        if (update.property_value) {
            editor.dispatch_event(editor_events::property_value(update.id, *update.property_value));
        } else if (const FieldEnd* end = main.fields.field_by_id(update.id)) {
            editor.dispatch_event(
                editor_events::parameter_value(update.id, end->base(), end->modulation()));
        }
    }
}

void send_domain_events(MainThread& main, const TickContext& tick) {
    TickState& state = main.tick_state;
    PresetHooks* presets = state.presets();
    UndoHooks* undo = state.undo();
    // A full push already carries both domains; clearing their editor bits keeps the next tick
    // from sending them again.
    if (tick.full_state) {
        for (const EditorEvent& event : full_state_events(main))
            state.editor().dispatch_event(event);
        // The push carried both domains.
        if (state.preset_meta_editor_watcher)
            state.preset_meta_editor_watcher->test_and_clear(state::change_bits::editor);
        if (state.undo_editor_watcher)
            state.undo_editor_watcher->test_and_clear(state::change_bits::editor);
        return;
    }
    // Each domain is sent only when its watcher's editor bit was set, and the test clears that
    // bit.
    if (presets != nullptr && state.preset_meta_editor_watcher &&
        state.preset_meta_editor_watcher->test_and_clear(state::change_bits::editor)) {
        log::write(log::Level::Info, log_target, "emitting preset meta to editor");
        state.editor().dispatch_event(editor_events::domain(presets->preset_meta_domain()));
    }
    if (undo != nullptr && state.undo_editor_watcher &&
        state.undo_editor_watcher->test_and_clear(state::change_bits::editor)) {
        log::write(log::Level::Info, log_target, "emitting undo to editor");
        state.editor().dispatch_event(editor_events::domain(undo->undo_domain()));
    }
}

void run_tick(MainThread& main, TickCaller caller, const clap_input_events_t* in_events,
              const clap_output_events_t* out_events) {
    TickState& state = main.tick_state;
    // Set first, so a host callback made during any step sees a running tick.
    RunningScope running(state.running);
    TickContext tick(caller);
    EditorHostHooks& editor = state.editor();
    PresetHooks* presets = state.presets();
    UndoHooks* undo = state.undo();

    // 1. Editor host housekeeping.
    editor.gui_tick(main);

    // 2. Host load follow-up.
    tick.state_just_loaded = std::exchange(state.state_just_loaded_by_host, false);
    // std::exchange clears the host-load flag, so only the first tick after a host load treats the
    // state as just loaded.
    if (tick.state_just_loaded) {
        if (undo != nullptr) undo->forget_pending_after_host_load();
        if (presets != nullptr && presets->restore_baseline_after_host_load(main)) {
            tick.raise_dirty(DirtyCheck::Recompute);
        }
    }

    // 3. Host input events (flush only) and 4. values from the audio thread, with whatever was
    // taken over since the last tick.
    if (caller == TickCaller::HostFlush) apply_host_input_events(main, in_events);
    take_over_audio_values(main);
    // The carried changes are taken and reset, so the ids from steps 3 and 4, and those taken over
    // between ticks, are handled once.
    CarriedFieldChanges carried = std::exchange(state.carried, {});
    for (const std::uint32_t id : carried.editor_update_ids)
        tick.editor_updates.push_back({id, std::nullopt});
    // Values a host load just brought are not a user change and do not mark the preset dirty.
    if (carried.values_changed && !tick.state_just_loaded) tick.raise_dirty(DirtyCheck::Changed);

    // 5. Editor messages.
    decode_editor_messages(state, tick);

    // 6. Builtin messages.
    take_messages<BuiltinMessage>(
        tick.unhandled_editor_messages,
        [&](const BuiltinMessage& message) { editor.handle_builtin(main, message); });

    // 7. State messages.
    take_messages<StateMessage>(tick.unhandled_editor_messages, [&](const StateMessage& message) {
        handle_state_message(main, tick, message);
    });

    // 8. Gesture bookkeeping.
    const bool editor_open = editor.web_view_exists();
    tick.gesture_events =
        apply_gesture_list(state.parameter_gestures, tick.parameter_gesture_list, editor_open);
    (void)apply_gesture_list(state.property_gestures, tick.property_gesture_list, editor_open);
    add_one_shot_gestures(tick.gesture_events, state.parameter_gestures, tick.host_value_changes);

    // 9. Pending native menu selection.
    if (presets != nullptr) presets->handle_menu_selection(main);

    // 10. Preset messages.
    if (presets == nullptr) {
        drop_messages<PresetMessage>(tick.unhandled_editor_messages);
    } else {
        // The list is refreshed before the messages, so they act on the newest scan.
        presets->refresh_preset_list(main);
        take_messages<PresetMessage>(
            tick.unhandled_editor_messages,
            [&](const PresetMessage& message) { presets->handle_message(main, tick, message); });
    }

    // 11. Pending preset load.
    if (presets != nullptr && !tick.state_just_loaded &&
        presets->load_requested_preset(main, tick)) {
        apply_preset_load(main, tick);
    }

    // 12. Domain changes so far (not recorded for undo).
    if (undo != nullptr) {
        // Taking the bits here keeps domain changes made before the undo step out of step 16's
        // recording. They still raise the dirty mark when presets exist and no host load just
        // happened.
        const bool changed = !undo->take_changed_domains().empty();
        if (changed && !tick.state_just_loaded && presets != nullptr)
            tick.raise_dirty(DirtyCheck::Changed);
    }

    // 13. Undo.
    run_undo_step(main, tick);

    // 14. Other messages are dropped; collect the changed fields. The values have settled for
    // this tick: while inactive the tail answer follows them here (while active the audio thread
    // keeps it and tells the host, whichever side changed them).
    drop_messages<editor_message::Other>(tick.unhandled_editor_messages);
    ParamIdList changed_ids;
    // Gathers the ids whose values changed in any earlier step; the fields domain's watchers get
    // every change bit.
    main.fields.take_changed_ids(changed_ids);
    if (!changed_ids.empty()) {
        state.fields_domain.notify_watchers(state::change_bits::all);
        state.fields_domain.add_changed_ids(changed_ids);
        main.update_inactive_tail();
    }

    // 15. Deferred editor requests.
    run_deferred_requests(main);

    // 16. Undo recorder.
    if (undo != nullptr) {
        std::vector<std::string> names = undo->take_changed_domains();
        // Nor is what the start-up state changed in other domains a change to record.
        if (tick.state_just_loaded || caller == TickCaller::Construction) names.clear();
        if (!names.empty()) {
            undo->record_domain_changes(main, names);
            // A preset load already sets the baseline, so its domain changes do not mark it dirty.
            if (!tick.preset_loaded) tick.raise_dirty(DirtyCheck::Changed);
        }
    }
    // The baseline is taken after the undo recording, so it matches the loaded state.
    if (tick.preset_loaded && presets != nullptr) presets->take_baseline(main);
    // No step is committed while the editor holds any parameter or property gesture.
    if (undo != nullptr && state.parameter_gestures.empty() && state.property_gestures.empty()) {
        undo->commit(main);
    }

    // 17. Preset dirty mark.
    if (presets != nullptr) presets->update_dirty_mark(main, tick.dirty);

    // 18. Tempo.
    if (main.tempo) {
        const double tempo = main.tempo->load();
        // Sent on the first tick, when no tempo has been shown yet, and then only when the tempo
        // changes.
        if (!state.last_tempo_shown || !same_tempo(*state.last_tempo_shown, tempo)) {
            editor.dispatch_event(editor_events::transport(tempo));
            state.last_tempo_shown = tempo;
        }
    }

    // 19. Editor updates.
    send_editor_updates(main, tick);

    // 20. Host notifications.
    send_host_notifications(main, tick, out_events);

    // 21. Editor domain events or the full state push.
    send_domain_events(main, tick);

    // 22. Every message kind has its step above.
    if (!tick.unhandled_editor_messages.empty()) {
        // RunningScope still clears `running` as this throw unwinds.
        throw std::logic_error("assertion failed: tick.unhandled_editor_messages.is_empty()");
    }
}

} // namespace

void on_main_thread_tick(MainThread& main) {
    TickState& state = main.tick_state;
    // Any callback resets the timer's count, so the timer waits another full count before stepping
    // in.
    state.timer_fires_since_callback = 0;
    if (state.running) {
        // A nested call runs no tick; the host is asked for a fresh callback to run it later.
        if (main.host != nullptr && main.host->request_callback != nullptr) {
            main.host->request_callback(main.host);
        }
        return;
    }
    run_tick(main, TickCaller::MainThreadCallback, nullptr, nullptr);
    // The flush is requested only when the tick set request_flush, and the flag is cleared first.
    if (!state.request_flush) return;
    state.request_flush = false;
    if (main.host_extensions.can_request_flush())
        main.host_extensions.params->request_flush(main.host);
}

void timer_tick(MainThread& main) {
    TickState& state = main.tick_state;
    // Example with the limit of 4: fires one to three return, and the fourth runs the tick.
    // on_main_thread_tick then resets the count to 0.
    if (state.running || ++state.timer_fires_since_callback < timer_fires_without_callback) return;
    // The missing callbacks are logged once per instance.
    if (!state.reported_missing_callbacks) {
        state.reported_missing_callbacks = true;
        log::write(log::Level::Info, log_target,
                   "Host delivers no main-thread callbacks; the editor timer runs them");
    }
    on_main_thread_tick(main);
}

void inactive_flush_tick(MainThread& main, const clap_input_events_t* in_events,
                         const clap_output_events_t* out_events) {
    TickState& state = main.tick_state;
    if (state.running) {
        // A flush from inside a running tick: the host's events are taken now and shown by that
        // tick's successor; what already waits for the host is written.
        apply_host_input_events(main, in_events);
        // The nested flush still writes what already waits, because this output list is the host's
        // only chance to hear it while inactive.
        for (const ParamEvent& event : take_pending_notifications(state)) {
            write_param_event(out_events, event);
        }
        if (main.host != nullptr && main.host->request_callback != nullptr) {
            main.host->request_callback(main.host);
        }
        return;
    }
    run_tick(main, TickCaller::HostFlush, in_events, out_events);
}

void deliver_pending_notifications(MainThread& main) {
    // With no queue the pending events stay stored for the next flush.
    if (!main.queue_producer) return;
    (void)push_to_queue(main, take_pending_notifications(main.tick_state));
}

void construction_tick(MainThread& main) {
    run_tick(main, TickCaller::Construction, nullptr, nullptr);
    // Clears any request_flush the construction tick set, so the host is not asked to flush the
    // start-up state.
    main.tick_state.request_flush = false;
}

void take_over_audio_values(MainThread& main) {
    CarriedFieldChanges& carried = main.tick_state.carried;
    // Keeps the base values from before the poll, so a changed id can be checked for a real change
    // in its base.
    const auto before = main.fields.base_values();
    const ParamIdList changed = main.fields.poll_all();
    for (const std::uint32_t id : changed) {
        carried.add_id(id);
        const FieldEnd* end = main.fields.field_by_id(id);
        for (const ParamValue& old : before) {
            // Example: id 3 goes from 0.5 to 0.7 and sets values_changed. An id polled with an
            // unchanged base is carried for the editor only.
            if (old.id == id && end != nullptr && old.value != end->base())
                carried.values_changed = true;
        }
    }
}

void push_error(MainThread& main, std::string message) {
    TickState& state = main.tick_state;
    // The error is stored before it is shown, so a later full state push sends it again until it
    // is acknowledged.
    const PendingError& error = state.errors.add(std::move(message));
    if (state.editor().web_view_exists()) {
        state.editor().dispatch_event(editor_events::error(error.id, error.message));
    }
}

std::vector<EditorEvent> full_state_events(MainThread& main) {
    TickState& state = main.tick_state;
    std::vector<EditorEvent> events;
    // Without a tempo holder the initial tempo is sent; recording it as shown keeps step 18 from
    // sending the same value again.
    const double tempo = main.tempo ? main.tempo->load() : TempoHolder::initial_tempo;
    events.push_back(editor_events::transport(tempo));
    state.last_tempo_shown = tempo;
    if (auto scale = state.editor().display_scale_event()) events.push_back(std::move(*scale));
    for (const PendingError& error : state.errors.pending()) {
        events.push_back(editor_events::error(error.id, error.message));
    }
    for (const FieldEnd& end : main.fields.ends()) {
        events.push_back(editor_events::parameter_value(end.id(), end.base(), end.modulation()));
    }
    if (UndoHooks* undo = state.undo())
        events.push_back(editor_events::domain(undo->undo_domain()));
    if (PresetHooks* presets = state.presets()) {
        events.push_back(editor_events::domain(presets->preset_meta_domain()));
    }
    events.push_back(editor_events::audio_state(state.audio_sample_rate));
    // The state_pushed event comes last, after every other event of the push.
    events.push_back(editor_events::state_pushed());
    return events;
}

} // namespace nivora::shell
