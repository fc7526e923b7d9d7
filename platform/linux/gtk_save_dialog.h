// The presets' save dialog with GTK's file chooser: one filter, the preset folder to start in,
// and a question before an existing file is replaced.
#pragma once

#include "platform/save_dialog.h"

namespace nivora::platform {

class GtkSaveDialog final : public ModalSaveDialog {
  public:
    using ModalSaveDialog::show;
    // [main thread] Runs the dialog's own loop until it closes.
    Result<std::optional<std::filesystem::path>> show(const SaveDialogOptions& options) override;
};

} // namespace nivora::platform
