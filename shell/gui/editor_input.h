// The editor's pointer and keyboard services: cursor lock, the cursor move that follows a zoom,
// keyboard capture and key forwarding. The editor host calls these at fixed moments; a platform
// without them keeps the defaults, which do nothing. Every call runs on the main thread.
#pragma once

#include "platform/web_view.h"
#include "shell/main_thread/editor_event.h"
#include "shell/main_thread/editor_message.h"

#include <cstdint>
#include <functional>

namespace nivora::shell::gui {

class EditorInput {
  public:
    virtual ~EditorInput() = default;
    // A web view now lives in `parent` (after a successful set_parent).
    virtual void attach(std::uintptr_t /*parent*/, platform::WebView& /*view*/) {}
    // The web view is about to be dropped: release the cursor lock, end keyboard capture.
    virtual void detach() {}
    virtual void set_cursor_lock(const editor_message::SetCursorLock& /*message*/) {}
    virtual void set_keyboard_capture(const editor_message::SetKeyboardCapture& /*message*/) {}
    virtual void forward_key_press(const editor_message::ForwardKeyPress& /*message*/) {}
    // The editor grew or shrank by `ratio`: keep the pointer over the same control.
    virtual void move_cursor_for_zoom(double /*ratio*/) {}
    // Each GUI tick, first: the cursor-lock events gathered since the last one.
    virtual void deliver_events(const std::function<void(const EditorEvent&)>& /*dispatch*/) {}
};

} // namespace nivora::shell::gui
