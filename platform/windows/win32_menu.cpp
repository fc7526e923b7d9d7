/*
 * Builds a Win32 popup menu from a tree of MenuItems and shows it modally. `build_popup_menu`
 * appends items depth-first, and each leaf's command number is its 1-based position in `ids`.
 * `show` scales the editor-relative position by the window's DPI and runs TrackPopupMenu to get
 * the chosen command. It then posts the matching id to the menu channel under the popup's owner
 * and calls `on_chosen`. BuiltMenu owns the HMENU and destroys it.
 */
#if defined(_WIN32)

#include "platform/windows/win32_menu.h"

#include "platform/windows/win32_dpi.h"
#include "platform/windows/win32_text.h"

#include <cmath>
#include <utility>

namespace nivora::platform {
namespace {

// A menu text shows "&" as the underline of the next letter; a name's own "&" is doubled.
std::wstring menu_text(const std::string& text) {
    // "Rock & Roll" becomes "Rock && Roll", which shows a literal ampersand.
    std::wstring shown;
    for (const wchar_t c : win32::to_wide(text)) {
        if (c == L'&') shown += L'&';
        shown += c;
    }
    return shown;
}

Result<Unit> append_items(HMENU menu, const std::vector<MenuItem>& items,
                          std::vector<std::string>& ids) {
    // Leaves at every depth share one `ids` vector, so command numbers are unique across the whole
    // menu. A submenu's own entry takes no id.
    for (const MenuItem& item : items) {
        const std::wstring text = menu_text(item.text);
        BOOL appended = FALSE;
        if (!item.children.empty()) {
            const HMENU submenu = CreatePopupMenu();
            // On failure, the items already appended stay in the menu, which the caller's
            // BuiltMenu destroys.
            if (submenu == nullptr) return Result<Unit>::failure(win32::last_error_text());
            // Appended first, so the submenu is destroyed with its parent from here on.
            appended = AppendMenuW(menu, MF_POPUP | MF_STRING | (item.enabled ? 0u : MF_GRAYED),
                                   reinterpret_cast<UINT_PTR>(submenu), text.c_str());
            if (!appended) {
                const std::string error = win32::last_error_text();
                DestroyMenu(submenu);
                return Result<Unit>::failure(error);
            }
            if (auto filled = append_items(submenu, item.children, ids); !filled) return filled;
            continue;
        }
        ids.push_back(item.id);
        // `ids.size()` is read after the push, so the first leaf gets 1 and 0 stays free to mean
        // "no choice". Grayed items take numbers too.
        appended = AppendMenuW(menu, MF_STRING | (item.enabled ? 0u : MF_GRAYED), ids.size(),
                               text.c_str());
        if (!appended) return Result<Unit>::failure(win32::last_error_text());
    }
    return Unit{};
}

} // namespace

BuiltMenu::~BuiltMenu() {
    if (menu != nullptr) DestroyMenu(menu);
}

// The source's menu becomes null, so its destructor does not destroy the menu that moved.
BuiltMenu::BuiltMenu(BuiltMenu&& other) noexcept
    : menu(std::exchange(other.menu, nullptr)), ids(std::move(other.ids)) {}

Result<BuiltMenu> build_popup_menu(const std::vector<MenuItem>& items) {
    BuiltMenu built;
    built.menu = CreatePopupMenu();
    if (built.menu == nullptr) return Result<BuiltMenu>::failure(win32::last_error_text());
    // Returning the failure drops `built`, which destroys the partly filled menu.
    if (auto filled = append_items(built.menu, items, built.ids); !filled) {
        return Result<BuiltMenu>::failure(filled.error());
    }
    return built;
}

Result<Unit> Win32Menu::show(const MenuPopup& popup) {
    const HWND window = reinterpret_cast<HWND>(popup.parent_window);
    if (window == nullptr || !IsWindow(window))
        return Result<Unit>::failure("No editor window to show the menu in");
    auto built = build_popup_menu(popup.items);
    if (!built) return Result<Unit>::failure(built.error());

    // The position is in the editor's logical pixels; the menu wants screen pixels.
    const double scale = win32::window_dpi(window).value_or(96) / 96.0;
    POINT at{static_cast<LONG>(std::lround(popup.x * scale)),
             static_cast<LONG>(std::lround(popup.y * scale))};
    if (!ClientToScreen(window, &at)) return Result<Unit>::failure(win32::last_error_text());

    // TPM_RETURNCMD makes TrackPopupMenu return the chosen command rather than post WM_COMMAND.
    // TPM_NONOTIFY sends the window no menu notifications.
    const UINT flags = TPM_RETURNCMD | TPM_NONOTIFY | TPM_LEFTALIGN | TPM_TOPALIGN | TPM_LEFTBUTTON;
    const auto chosen = static_cast<std::size_t>(
        TrackPopupMenu(built->menu, flags, at.x, at.y, 0, window, nullptr));
    // 0 is no choice (the menu was dismissed).
    if (chosen >= 1 && chosen <= built->ids.size()) {
        // Command n maps to ids[n - 1]. The range check above keeps the index inside `ids`.
        MenuEventChannel::global().post(popup.owner, built->ids[chosen - 1]);
        if (popup.on_chosen) popup.on_chosen();
    }
    return Unit{};
}

} // namespace nivora::platform

#endif
