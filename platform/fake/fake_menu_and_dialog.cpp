/*
 * Test doubles that record each request and answer the way the test arranged beforehand.
 */
#include "platform/fake/fake_menu_and_dialog.h"

#include <utility>

namespace nivora::platform {

Result<Unit> FakeNativeMenu::show(const MenuPopup& popup) {
    shown.push_back(popup);
    // The popup is recorded even on failure. A failure returns before `choose` is taken, so a
    // choice set alongside it waits for the next show.
    if (auto error = std::exchange(fail_with, std::nullopt)) return Result<Unit>::failure(*error);
    if (auto id = std::exchange(choose, std::nullopt)) {
        MenuEventChannel::global().post(popup.owner, *id);
        if (popup.on_chosen) popup.on_chosen();
    }
    return Unit{};
}

void FakeNativeMenu::choose_later(const std::string& id) {
    if (shown.empty()) return;
    const MenuPopup& popup = shown.back();
    MenuEventChannel::global().post(popup.owner, id);
    if (popup.on_chosen) popup.on_chosen();
}

Result<std::optional<std::filesystem::path>>
FakeSaveDialog::show(const SaveDialogOptions& options) {
    shown.push_back(options);
    // `answer` is never cleared, so every show gets it until the test changes it.
    return answer;
}

} // namespace nivora::platform
