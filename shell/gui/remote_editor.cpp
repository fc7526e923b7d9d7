#include "shell/gui/remote_editor.h"

namespace nivora::shell::gui {
namespace protocol = platform::editor_protocol;

std::optional<ClientSize> RemoteParentWindow::client_size(std::uintptr_t /*window*/) {
    if (!session_->running()) return std::nullopt;
    const auto size = session_->parent_size();
    if (!size) return std::nullopt;
    return ClientSize{size->width, size->height};
}

void RemoteEditorInput::detach() {
    session_->send(protocol::CursorLock{false, false});
    session_->send(protocol::KeyboardCapture{false});
}

void RemoteEditorInput::set_cursor_lock(const editor_message::SetCursorLock& message) {
    session_->send(protocol::CursorLock{message.locked, message.hide});
}

void RemoteEditorInput::set_keyboard_capture(const editor_message::SetKeyboardCapture& message) {
    session_->send(protocol::KeyboardCapture{message.active});
}

void RemoteEditorInput::forward_key_press(const editor_message::ForwardKeyPress& message) {
    session_->send(protocol::ForwardKey{message.down, message.virtual_key, message.code,
                                        message.location, message.repeat, message.alt_key});
}

void RemoteEditorInput::move_cursor_for_zoom(double ratio) {
    session_->send(protocol::MoveCursorForZoom{ratio});
}

} // namespace nivora::shell::gui
