// The editor's pointer and keyboard over the window system's input services: the cursor lock
// of knob drags, the pointer move that follows a zoom, and keys the document did not use handed
// to the host's window unless a text field has the focus. [main thread] Everything here.
#pragma once

#include "platform/input/cursor_move.h"
#include "platform/input/input_services.h"
#include "shell/gui/editor_input.h"

#include <clap/all.h>
#include <memory>

namespace nivora::shell::gui {

// The "VeskPlugin__CursorLockMove" / "VeskPlugin__CursorLockEnd" event for a lock event.
EditorEvent cursor_lock_event(const platform::CursorLockEvent& event);

class PlatformEditorInput final : public EditorInput {
  public:
    // `host` gets a callback request for each lock event, so the next tick delivers it.
    PlatformEditorInput(const clap_host_t* host, std::unique_ptr<platform::InputServices> services);

    void attach(std::uintptr_t parent, platform::WebView& view) override;
    void detach() override;
    void set_cursor_lock(const editor_message::SetCursorLock& message) override;
    void set_keyboard_capture(const editor_message::SetKeyboardCapture& message) override;
    void forward_key_press(const editor_message::ForwardKeyPress& message) override;
    void move_cursor_for_zoom(double ratio) override;
    void deliver_events(const std::function<void(const EditorEvent&)>& dispatch) override;

  private:
    const clap_host_t* host_;
    std::unique_ptr<platform::InputServices> services_;
    std::uintptr_t parent_ = 0;
    platform::WebView* view_ = nullptr; // set between attach and detach
    bool capture_ = false;              // a text field of the document has the focus
    platform::CursorMove cursor_move_;
};

} // namespace nivora::shell::gui
