/*
 * Forwards the editor host's window and input calls to the editor process through the shared
 * session. The parent size is read from the session's last report. The rasterization scale is sent
 * only when it changes, and it is remembered with the view generation it was sent for, so a new
 * view is sent its scale again. Input calls become protocol messages carrying the same fields.
 */
#include "shell/gui/remote_editor.h"

#include "framework/json/json_number.h"

#include <cmath>

namespace nivora::shell::gui {
namespace protocol = platform::editor_protocol;

std::optional<ClientSize> RemoteParentWindow::client_size(std::uintptr_t /*window*/) {
    if (!session_->running()) return std::nullopt;
    const auto size = session_->parent_size();
    if (!size) return std::nullopt;
    return ClientSize{size->width, size->height};
}

std::optional<double> RemoteParentWindow::current_scale() const {
    // A scale sent to an earlier view says nothing about the current one, so a changed generation
    // reads as nothing sent.
    if (sent_generation_ != session_->view_generation()) return std::nullopt;
    return sent_scale_;
}

Result<Unit> RemoteParentWindow::apply_rasterization_scale(platform::WebView& /*view*/,
                                                           double scale) {
    // Called every tick the scale holds: only a change goes over the channel.
    if (const auto sent = current_scale(); sent && std::abs(*sent - scale) <= 1e-9) return Unit{};
    // With the session stopped nothing is sent or remembered, so the first tick after it runs
    // again sends the scale.
    if (!session_->running()) return Unit{};
    session_->send(protocol::SetRasterizationScale{scale});
    sent_scale_ = scale;
    sent_generation_ = session_->view_generation();
    return Unit{};
}

std::vector<std::string> RemoteParentWindow::scaling_report_lines(std::uintptr_t /*parent*/,
                                                                  const platform::WebView* view) {
    if (view == nullptr) return {"  controller: not yet created"};
    const auto size = session_->running() ? session_->parent_size() : std::nullopt;
    const std::string bounds =
        size ? json::unsigned_text(size->width) + "x" + json::unsigned_text(size->height)
             : std::string("unknown");
    // With no scale sent to the current view generation, the report shows 1.
    return {"  controller: bounds=" + bounds +
            " rasterization: scale=" + json::number_text(current_scale().value_or(1.0))};
}

void RemoteEditorInput::detach() {
    // Both the lock and the keyboard capture are released in the editor process when the view
    // goes.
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
