// Windows: ShellExecuteW with the target as it is; the shell's default handler for the folder
// or address opens it, and no command line is ever built from the text.
#if defined(_WIN32)

#include "platform/opener.h"
#include "platform/windows/win32_text.h"
#include "platform/windows/windows_api.h"

#include <cstdint>
#include <shellapi.h>

namespace nivora::platform {

Result<Unit> open_with_system(const std::string& target) {
    if (target.empty()) return Result<Unit>::failure("Refusing to open \"\"");
    const std::wstring wide = win32::to_wide(target);
    const HINSTANCE result =
        ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    // Success is any value above 32; at or below it is an error code.
    const auto code = reinterpret_cast<std::intptr_t>(result);
    if (code <= 32) {
        return Result<Unit>::failure("Could not open \"" + target +
                                     "\": " + win32::error_text(static_cast<std::uint32_t>(code)));
    }
    return Unit{};
}

} // namespace nivora::platform

#endif
