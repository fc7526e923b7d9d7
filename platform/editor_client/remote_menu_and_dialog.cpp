/*
 * Routes the presets' menu and save dialog to the editor session that shows the given parent
 * window, which then sends the request on to its editor process.
 */
#include "platform/editor_client/remote_menu_and_dialog.h"

#include "platform/editor_client/editor_session.h"

namespace nivora::platform {

Result<Unit> RemoteMenu::show(const MenuPopup& popup) {
    EditorSession* session = find_editor_session(popup.parent_window);
    // A menu also needs the process running, so a session that was found but has ended fails here.
    if (session == nullptr || !session->running())
        return Result<Unit>::failure("the editor window is not open");
    session->show_menu(popup);
    return Unit{};
}

void RemoteSaveDialog::show(const SaveDialogOptions& options, Done done) {
    EditorSession* session = find_editor_session(options.parent_window);
    if (session == nullptr) {
        done(Chosen::failure("the editor window is not open"));
        return;
    }
    session->show_save_dialog(options, std::move(done));
}

} // namespace nivora::platform
