// The presets' popup menu and save dialog for an editor that runs in the editor process: each
// finds the process showing the editor by the editor's window and asks it to show them there.
#pragma once

#include "platform/native_menu.h"
#include "platform/save_dialog.h"

namespace nivora::platform {

class RemoteMenu final : public NativeMenu {
  public:
    // [main thread] Fails when no editor process shows `popup.parent_window`.
    Result<Unit> show(const MenuPopup& popup) override;
};

class RemoteSaveDialog final : public SaveDialog {
  public:
    // [main thread] Answers later, from the host's timer; at once with an error when no editor
    // process shows `options.parent_window`.
    void show(const SaveDialogOptions& options, Done done) override;
};

} // namespace nivora::platform
