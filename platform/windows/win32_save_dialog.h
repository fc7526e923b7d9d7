// The presets' save dialog on Win32: the common save-file dialog, titled, with one filter, the
// preset folder to start in, the extension added to a name typed without it, and a question
// before an existing file is replaced.
#pragma once

#include "platform/save_dialog.h"

#include <string>

namespace nivora::platform {

class Win32SaveDialog final : public ModalSaveDialog {
  public:
    using ModalSaveDialog::show;
    // [main thread] Runs the dialog's own loop until it closes.
    Result<std::optional<std::filesystem::path>> show(const SaveDialogOptions& options) override;
};

// The dialog's filter list: "<name>\0*.<extension>\0\0".
std::wstring save_dialog_filter(const std::string& name, const std::string& extension);

} // namespace nivora::platform
