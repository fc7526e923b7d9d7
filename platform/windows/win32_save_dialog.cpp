/*
 * Shows the Win32 common save-file dialog and turns its outcome into one of three results: the
 * chosen path, no value when the user cancels, or a failure that carries the common-dialog error
 * code in hex. save_dialog_filter builds the filter list that show passes in. The dialog structure
 * only points at the wide strings show builds, so each of them has to stay alive until
 * GetSaveFileNameW returns.
 */
#if defined(_WIN32)

#include "platform/windows/win32_save_dialog.h"

#include "platform/windows/win32_text.h"
#include "platform/windows/windows_api.h"

#include <charconv>
#include <commdlg.h>
#include <string>
#include <vector>

namespace nivora::platform {

std::wstring save_dialog_filter(const std::string& name, const std::string& extension) {
    std::wstring filter = win32::to_wide(name);
    // Each filter entry ends with its own zero and the list ends with one more. A std::wstring can
    // hold embedded zeros, so a name "Name" and an extension "ext" become "Name\0*.ext\0\0",
    // followed by the string's own terminator.
    filter += L'\0';
    filter += L"*." + win32::to_wide(extension);
    filter += L'\0';
    filter += L'\0';
    return filter;
}

Result<std::optional<std::filesystem::path>>
Win32SaveDialog::show(const SaveDialogOptions& options) {
    using R = Result<std::optional<std::filesystem::path>>;
    const std::wstring filter = save_dialog_filter(options.filter_name, options.extension);
    const std::wstring title = win32::to_wide(options.title);
    const std::wstring extension = win32::to_wide(options.extension);
    const std::wstring folder = options.start_folder.native();
    // Room for the longest path Windows can name.
    std::vector<wchar_t> chosen(32768, L'\0');

    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    const HWND editor = reinterpret_cast<HWND>(options.parent_window);
    // The owner is the top-level window that contains the editor, not the editor's child window.
    // With no parent window the dialog has no owner.
    dialog.hwndOwner = editor != nullptr ? GetAncestor(editor, GA_ROOT) : nullptr;
    dialog.lpstrFilter = filter.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = chosen.data();
    dialog.nMaxFile = static_cast<DWORD>(chosen.size());
    // An empty start folder is passed as null rather than as an empty string.
    dialog.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    dialog.lpstrTitle = title.c_str();
    dialog.lpstrDefExt = extension.c_str();
    // OFN_NOCHANGEDIR keeps the dialog from leaving the process's current directory changed.
    // OFN_PATHMUSTEXIST rejects a name in a folder that does not exist.
    dialog.Flags =
        OFN_EXPLORER | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY;
    if (!GetSaveFileNameW(&dialog)) {
        const DWORD error = CommDlgExtendedError();
        // No error: the user cancelled.
        if (error == 0) return R(std::nullopt);
        char hex[8];
        // A DWORD has at most eight hex digits, so eight chars are enough because no terminator is
        // written. For example, 0x3002 gives "3002", and end marks where the digits stop.
        const auto end = std::to_chars(hex, hex + sizeof hex, error, 16).ptr;
        return R::failure("The save dialog failed (common dialog error 0x" + std::string(hex, end) +
                          ")");
    }
    // The buffer starts zero-filled and the dialog writes a terminated path, so the wstring stops
    // at the first zero.
    return R(std::filesystem::path(std::wstring(chosen.data())));
}

} // namespace nivora::platform

#endif
