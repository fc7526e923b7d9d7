// The editor host's window and input services when the editor runs in the editor process
// (Linux): the host window's size comes as the editor process reports it, and the pointer and
// keyboard work (cursor lock, zoom moves, key forwarding) happens there, next to the view, so
// that raw pointer motion reaches the document without a round trip through the host.
#pragma once

#include "platform/editor_client/editor_session.h"
#include "shell/gui/editor_input.h"
#include "shell/gui/parent_window.h"

#include <memory>

namespace nivora::shell::gui {

class RemoteParentWindow final : public ParentWindowServices {
  public:
    explicit RemoteParentWindow(std::shared_ptr<platform::EditorSession> session)
        : session_(std::move(session)) {}
    // [main thread] The size last reported for the view's parent; none before the first report.
    std::optional<ClientSize> client_size(std::uintptr_t window) override;
    // [main thread] Sent to the editor process when it differs from the scale last sent to the
    // current view.
    Result<Unit> apply_rasterization_scale(platform::WebView& view, double scale) override;
    // [main thread] The view's size as the editor last reported its parent (the view is fit to
    // the parent every tick) and the scale last sent.
    std::vector<std::string> scaling_report_lines(std::uintptr_t parent,
                                                  const platform::WebView* view) override;

  private:
    // The scale last sent, for the view of that generation (a new view starts at 1).
    std::optional<double> current_scale() const;

    std::shared_ptr<platform::EditorSession> session_;
    std::optional<double> sent_scale_;
    std::uint64_t sent_generation_ = 0;
};

class RemoteEditorInput final : public EditorInput {
  public:
    explicit RemoteEditorInput(std::shared_ptr<platform::EditorSession> session)
        : session_(std::move(session)) {}

    // [main thread] All of these are sent to the editor process.
    void detach() override;
    void set_cursor_lock(const editor_message::SetCursorLock& message) override;
    void set_keyboard_capture(const editor_message::SetKeyboardCapture& message) override;
    void forward_key_press(const editor_message::ForwardKeyPress& message) override;
    void move_cursor_for_zoom(double ratio) override;

  private:
    std::shared_ptr<platform::EditorSession> session_;
};

} // namespace nivora::shell::gui
