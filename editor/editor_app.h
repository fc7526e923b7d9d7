// The editor process's side of the channel: every message from the host applied to the one web
// view this process shows (with its menus, save dialog and input), and what happens in the view
// sent back. [GTK's thread] Everything here.
#pragma once

#include "platform/linux/editor_protocol.h"
#include "platform/linux/gtk_runtime.h"
#include "platform/linux/linux_web_view.h"
#include "platform/linux/x11_window_size.h"
#include "platform/web_view.h"
#include "shell/gui/platform_editor_input.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace nivora::editor {

class EditorApp {
  public:
    struct Loop {
        // Queues a frame for the host.
        std::function<void(std::string frame)> send;
        // Runs `work` from the main loop soon, outside the message being handled (a nested
        // loop started there must not block the channel's own handler).
        std::function<void(std::function<void()> work)> defer;
    };

    EditorApp(platform::GtkRuntime& runtime, Loop loop);

    // One message from the host (a frame's body). False when it is malformed or not one the
    // host sends: the channel cannot be trusted after that.
    bool handle(std::string_view body);

    // After each main loop iteration: the cursor lock's events go to the document.
    void deliver_input_events();
    // Every ~50 ms: the host's window size, sent when it changed.
    void check_parent_size();

  private:
    template <class Message>
    bool apply(ipc::MessageReader& reader);
    void on(const platform::editor_protocol::CreateView& message);
    void on(const platform::editor_protocol::EvaluateScript& message);
    void on(const platform::editor_protocol::SetBounds& message);
    void on(const platform::editor_protocol::SetVisible& message);
    void on(const platform::editor_protocol::Focus& message);
    void on(const platform::editor_protocol::DestroyView& message);
    void on(const platform::editor_protocol::SpectrumFrame& message);
    void on(const platform::editor_protocol::ShowMenu& message);
    void on(const platform::editor_protocol::ShowSaveDialog& message);
    void on(const platform::editor_protocol::CursorLock& message);
    void on(const platform::editor_protocol::KeyboardCapture& message);
    void on(const platform::editor_protocol::ForwardKey& message);
    void on(const platform::editor_protocol::MoveCursorForZoom& message);
    void on(const platform::editor_protocol::Ping& message);
    void on(const platform::editor_protocol::SetRasterizationScale& message);

    template <class Message>
    void send(const Message& message) {
        loop_.send(platform::editor_protocol::encode(message));
    }
    platform::WebViewConfig view_config(const platform::editor_protocol::CreateView& message);
    platform::CustomProtocolResponse
    answer_spectrum(const platform::CustomProtocolRequest& request);
    void run_save_dialog(const platform::editor_protocol::ShowSaveDialog& message);
    std::uintptr_t view_window() const;

    platform::GtkRuntime& runtime_;
    Loop loop_;
    std::unique_ptr<platform::LinuxWebView> view_;
    std::uintptr_t parent_ = 0;                          // the host's window holding view_
    std::optional<platform::X11WindowSize> parent_size_; // as last sent
    // The newest frame from the host that the document has not fetched yet.
    std::optional<std::string> spectrum_frame_;
    shell::gui::PlatformEditorInput input_;
    bool save_dialog_busy_ = false; // one is open, or about to open
};

} // namespace nivora::editor
