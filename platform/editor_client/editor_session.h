// An instance's editor as seen from the host's process: the editor process (started when an
// editor is wanted, ended when it goes), the view inside it, and the requests that are answered
// later (menus, save dialogs, spectrum frames). Everything the document does arrives here during
// `pump`, on the host's timer. [main thread] Every call.
#pragma once

#include "framework/result.h"
#include "platform/editor_client/editor_connection.h"
#include "platform/native_menu.h"
#include "platform/save_dialog.h"
#include "platform/web_view.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace nivora::platform {

struct ParentClientSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

class EditorSession {
  public:
    using Launch = std::function<Result<LaunchedProgram>()>;

    // `launch` starts the editor program (the embedded one, normally).
    explicit EditorSession(Launch launch, EditorTimeouts timeouts = {});
    ~EditorSession();
    EditorSession(const EditorSession&) = delete;
    EditorSession& operator=(const EditorSession&) = delete;

    // Starts the editor process unless one runs; fails when it cannot be started at all. Whether
    // it can show anything here comes later (its Hello or StartFailed, read by `pump`).
    Result<Unit> start();
    bool running() const { return connection_ != nullptr && connection_->alive(); }
    // Ends the editor process; requests in flight are dropped.
    void end();

    // Asks for the view (starting the process if needed) without waiting: its window arrives
    // later, in `pump`. The config's callbacks are kept and called from `pump`. A view asked for
    // earlier is replaced. Answers the new view's number.
    Result<std::uint64_t> create_view(WebViewConfig config);
    // The number of the view asked for last; a view handle whose number is older is stale.
    std::uint64_t view_generation() const { return view_generation_; }
    // The view's own window once the editor process reported it, else 0.
    std::uintptr_t view_window() const { return view_window_; }
    // The view of `generation` goes (nothing when a newer one replaced it).
    void drop_view(std::uint64_t generation);

    template <class Message>
    void send(const Message& message) {
        if (running()) connection_->send(message);
    }

    // Takes what the editor process sent, calls the view's callbacks and the requests'
    // completions, and sends a spectrum frame when the document wants one.
    void pump();

    // The host window's client size as the editor process last reported it.
    std::optional<ParentClientSize> parent_size() const { return parent_size_; }

    void show_menu(const MenuPopup& popup);
    void show_save_dialog(const SaveDialogOptions& options, SaveDialog::Done done);

  private:
    void handle(ipc::MessageReader& reader);
    void send_wanted_frame();
    void forget_view();

    Launch launch_;
    EditorTimeouts timeouts_;
    std::unique_ptr<EditorConnection> connection_;
    WebViewConfig callbacks_; // the current view's handlers; its document fields are cleared
    std::uint64_t view_generation_ = 0;
    std::uintptr_t view_window_ = 0;
    bool frame_wanted_ = false;
    std::optional<ParentClientSize> parent_size_;
    std::uint32_t next_request_ = 0;
    struct PendingMenu {
        std::uint64_t owner;
        std::function<void()> on_chosen;
    };
    std::map<std::uint32_t, PendingMenu> menus_;
    std::map<std::uint32_t, SaveDialog::Done> save_dialogs_;
};

// The session whose view lives in `view_window`, or null. Menus and save dialogs name the editor
// by its window; this finds the process that shows it.
EditorSession* find_editor_session(std::uintptr_t view_window);

// The launch of the program carried in this plug-in.
Result<LaunchedProgram> launch_embedded_editor();

} // namespace nivora::platform
