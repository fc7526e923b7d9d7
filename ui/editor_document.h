#pragma once
// The editor's web document and the script the web view injects before it, compiled into the
// library: the plug-in never reads its user interface from disk. Both are constant data,
// safe to read from any thread.

#include <string_view>

namespace nivora::ui {

// One self-contained HTML file: script, style sheet and fonts inline, no external reference.
std::string_view editor_document();

// Defines __send, VeskPlugin__replayInitialState, VeskPlugin__requestState and one global
// send function per editor message, each posting JSON through window.ipc.postMessage.
std::string_view send_script();

} // namespace nivora::ui
