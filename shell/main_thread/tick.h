// The main-thread tick: every main-thread change of an instance (host events, values the audio
// thread handed back, editor messages, presets, undo) is applied here in one fixed order, and
// the editor, the host and the audio thread are then told what changed.
//
// Three callers run it, all on the host's main thread: the host's on_main_thread (also run by a
// host's preset load itself), the host's clap.params flush while the instance is not activated,
// and the end of init.
#pragma once

#include "shell/main_thread/editor_event.h"

#include <clap/all.h>
#include <string>
#include <vector>

namespace nivora::shell {

class MainThread;

// [main thread] on_main_thread: one tick without host events, then the host's request_flush
// when the tick left something for the host. A call that arrives while a tick runs (a modal
// menu or dialog inside the tick dispatching host callbacks) runs no nested tick: the host is
// asked for another callback instead.
void on_main_thread_tick(MainThread& main);

// [main thread, the editor's host timer] Some hosts never deliver the main-thread callbacks
// they are asked for (their request_callback does nothing), so the editor's changes would never
// reach them: when `timer_fires_without_callback` fires of the editor's timer pass without an
// on_main_thread, the timer runs the tick itself.
inline constexpr int timer_fires_without_callback = 4;
void timer_tick(MainThread& main);

// [main thread] The host's clap.params flush while not activated: one tick that reads the
// host's input events and writes its notifications, and any left from earlier ticks, straight
// into the host's output list.
void inactive_flush_tick(MainThread& main, const clap_input_events_t* in_events,
                         const clap_output_events_t* out_events);

// [main thread] At activation, once the queue exists: what the host was not told while the
// instance was inactive goes into the queue, so that the first block forwards it.
void deliver_pending_notifications(MainThread& main);

// [main thread] The tick that ends instance construction (init step I13). It initialises the
// undo history and loads the start-up preset; the host hears nothing of it.
void construction_tick(MainThread& main);

// [main thread] Takes over the values the audio thread handed back since the last tick (host
// automation, values kept by a deactivation), so that a save or a value query sees them. The
// next tick shows them to the editor and weighs them for the dirty mark.
void take_over_audio_values(MainThread& main);

// [main thread] A failure the user must see: logged, kept pending until the editor
// acknowledges it, and shown at once when the editor is open.
void push_error(MainThread& main, std::string message);

// [main thread] The events of a full state push, in order: transport, display scale, pending
// errors, every parameter value in table order, StateDomain_Undo, StateDomain_PresetMeta, the
// audio state, "VeskPlugin__StatePushed". Also the editor's initial state.
std::vector<EditorEvent> full_state_events(MainThread& main);

} // namespace nivora::shell
