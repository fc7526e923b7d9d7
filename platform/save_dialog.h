// The system's save-file dialog. [main thread] A dialog shown in this process blocks until it
// closes; one shown by the editor process answers later.
#pragma once

#include "framework/result.h"

#include <cstdint>
#include <filesystem>
#include <functional>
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
    // The chosen path, nothing when the user cancelled, or the error that kept the dialog from
    // opening.
    using Chosen = Result<std::optional<std::filesystem::path>>;
    using Done = std::function<void(Chosen)>;

    virtual ~SaveDialog() = default;
    // Shows the dialog; `done` gets the outcome, before `show` returns or later on the main
    // thread (never, when the editor went away first).
    virtual void show(const SaveDialogOptions& options, Done done) = 0;
};

// A dialog that runs in this process until it closes.
class ModalSaveDialog : public SaveDialog {
  public:
    virtual Chosen show(const SaveDialogOptions& options) = 0;
    void show(const SaveDialogOptions& options, Done done) final { done(show(options)); }
};

} // namespace nivora::platform
