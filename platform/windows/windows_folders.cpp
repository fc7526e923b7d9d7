// Windows: environment variables from the process environment block, the roaming application
// data folder from the known-folder database.
#if defined(_WIN32)

#include "platform/folders.h"
#include "platform/windows/win32_text.h"
#include "platform/windows/windows_api.h"

#include <knownfolders.h>
#include <shlobj.h>
#include <string>

namespace nivora::platform {
namespace {

std::optional<std::filesystem::path> read_environment(std::string_view name) {
    const std::wstring key = win32::to_wide(name);
    std::wstring value(64, L'\0');
    for (;;) {
        const DWORD length =
            GetEnvironmentVariableW(key.c_str(), value.data(), static_cast<DWORD>(value.size()));
        if (length == 0) return std::nullopt; // unset, or set to the empty string
        if (length < value.size()) {
            value.resize(length);
            return std::filesystem::path(value);
        }
        value.resize(length); // too small: `length` counts the terminating zero
    }
}

class WindowsFolders final : public io::FolderQueries {
  public:
    std::optional<std::filesystem::path> environment_path(std::string_view name) const override {
        return read_environment(name);
    }

    Result<std::filesystem::path> default_program_data() const override {
        return std::filesystem::path(L"C:\\ProgramData");
    }

    Result<std::filesystem::path> roaming_app_data() const override {
        PWSTR folder = nullptr;
        const HRESULT result =
            SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &folder);
        // The buffer is ours to free whether or not the call succeeded.
        std::wstring path =
            SUCCEEDED(result) && folder != nullptr ? std::wstring(folder) : std::wstring();
        CoTaskMemFree(folder);
        if (FAILED(result) || path.empty()) {
            return Result<std::filesystem::path>::failure(
                "Could not determine the roaming application data folder: " +
                win32::error_text(static_cast<std::uint32_t>(result)));
        }
        return std::filesystem::path(path);
    }
};

} // namespace

const io::FolderQueries& system_folders() {
    static const WindowsFolders folders;
    return folders;
}

} // namespace nivora::platform

#endif
