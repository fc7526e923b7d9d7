// The script texts the editor host hands the web view: the initialization scripts that run
// before the document, and the one that raises an event in it.
#pragma once

#include "shell/gui/build_info.h"
#include "shell/main_thread/editor_event.h"

#include <string>
#include <string_view>
#include <vector>

namespace nivora::shell::gui {

// `window.VeskPlugin__InitialState = [{"name": ..., "detail": ...}, ...];`, "detail" left out
// for an event without one.
std::string initial_state_script(const std::vector<EditorEvent>& events);

// `function VeskPlugin__customProtocolUrl(protocol)` returning the address of a protocol as
// `example_url` shows it for the protocol `example_protocol` (the backend's own form).
std::string custom_protocol_url_script(std::string_view example_protocol,
                                       std::string_view example_url);

// `const VeskPlugin__HasHostUndoExtension = true` (or false).
std::string host_undo_script(bool host_has_undo);

// `const VeskPlugin__KeyPressForwardingEnabled = true`.
std::string key_forwarding_script();

// The five `const VeskPlugin__Info__…` declarations, each a JSON string, each ended by ";".
std::string build_info_script(const BuildInfo& info);

struct InitScriptInputs {
    std::vector<EditorEvent> initial_events;
    std::string_view send_script;
    std::string custom_protocol;     // "spectrum"
    std::string custom_protocol_url; // the backend's address for it
    bool host_has_undo = false;
    const BuildInfo* info = nullptr;
};

// All initialization scripts, in the order they must run.
std::vector<std::string> init_scripts(const InitScriptInputs& inputs);

// `window.dispatchEvent(new CustomEvent('NAME', {"detail":DETAIL}))`, or without the second
// argument when the event has no detail. Details are JSON texts.
std::string dispatch_event_script(const EditorEvent& event);

} // namespace nivora::shell::gui
