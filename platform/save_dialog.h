// The system's save-file dialog. [main thread] `show` blocks until the dialog closes.
#pragma once

#include "framework/result.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace nivora::platform {

struct SaveDialogOptions {
    std::uintptr_t parent_window = 0; // the editor's window, 0 when there is none
    std::string title;
    std::filesystem::path start_folder;
    std::string filter_name; // one filter: this name, for files ending in "." + `extension`
    std::string extension;   // without the dot
};

class SaveDialog {
  public:
    virtual ~SaveDialog() = default;
    // The chosen path, nothing when the user cancelled, or the error that kept the dialog from
    // opening.
    virtual Result<std::optional<std::filesystem::path>> show(const SaveDialogOptions& options) = 0;
};

} // namespace nivora::platform
