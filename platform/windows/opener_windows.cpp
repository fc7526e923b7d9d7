// Windows: ShellExecuteW with the target as it is; the shell's default handler for the folder
// or address opens it, and no command line is ever built from the text.
#if defined(_WIN32)

#include "platform/opener.h"
#include "platform/windows/win32_text.h"
#include "platform/windows/windows_api.h"

#include <cstdint>
#include <objbase.h>
#include <shellapi.h>

namespace nivora::platform {

Result<Unit> open_with_system(const std::string& target) {
    if (target.empty()) return Result<Unit>::failure("Refusing to open \"\"");
    const std::wstring wide = win32::to_wide(target);
    // Shell extensions the handler may load want COM on the calling thread (a thread of ours, or
    // the host's, where COM is usually up already and this only counts one more user).
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    const HINSTANCE result =
        ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    const DWORD error = GetLastError();
    if (SUCCEEDED(com)) CoUninitialize();
    // Success is any value above 32. The error codes at or below it are the shell's own; the
    // thread's last error says the same in the system's terms.
    const auto code = reinterpret_cast<std::intptr_t>(result);
    if (code <= 32) {
        const auto reason = error != ERROR_SUCCESS ? error : static_cast<DWORD>(code);
        return Result<Unit>::failure("Could not open \"" + target +
                                     "\": " + win32::error_text(reason));
    }
    return Unit{};
}

} // namespace nivora::platform

#endif
