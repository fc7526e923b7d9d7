// A native menu and a save dialog for tests: nothing is shown, every call is recorded, and the
// test decides what the user picks. Main thread only, like the real ones.
#pragma once

#include "platform/native_menu.h"
#include "platform/save_dialog.h"

#include <optional>
#include <string>
#include <vector>

namespace nivora::platform {

class FakeNativeMenu final : public NativeMenu {
  public:
    // What `show` does: post `choose` (a modal menu's choice) when set, fail with `fail_with`
    // when set. Both are cleared by the call.
    std::optional<std::string> choose;
    std::optional<std::string> fail_with;
    std::vector<MenuPopup> shown;

    Result<Unit> show(const MenuPopup& popup) override;

    // A non-modal menu's late choice: posts `id` for the last shown menu's owner and runs its
    // `on_chosen`.
    void choose_later(const std::string& id);
};

class FakeSaveDialog final : public ModalSaveDialog {
  public:
    using ModalSaveDialog::show;
    // The next answer: a path, nothing (cancelled), or an error. Defaults to cancelled.
    Result<std::optional<std::filesystem::path>> answer = std::optional<std::filesystem::path>{};
    std::vector<SaveDialogOptions> shown;

    Result<std::optional<std::filesystem::path>> show(const SaveDialogOptions& options) override;
};

} // namespace nivora::platform
