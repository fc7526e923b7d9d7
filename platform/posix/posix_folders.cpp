// Linux and other POSIX systems: the XDG base directories, falling back to the home folder.
#include "platform/folders.h"

#if !defined(_WIN32)

#include <cstdlib>
#include <pwd.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace nivora::platform {
namespace {

std::optional<std::filesystem::path> read_environment(std::string_view name) {
    const std::string key(name);
    const char* value = std::getenv(key.c_str());
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::filesystem::path(value);
}

Result<std::filesystem::path> home_folder() {
    if (auto home = read_environment("HOME")) return *home;
    // HOME unset (some service managers): the user database still knows.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && found->pw_dir != nullptr && *found->pw_dir != '\0') {
        return std::filesystem::path(found->pw_dir);
    }
    return Result<std::filesystem::path>::failure("Could not determine the home folder");
}

// An XDG variable counts only when it holds an absolute path; otherwise home/<fallback>.
Result<std::filesystem::path> xdg_folder(std::string_view variable,
                                         const std::filesystem::path& fallback) {
    if (auto value = read_environment(variable); value && value->is_absolute()) return *value;
    auto home = home_folder();
    if (!home) return home;
    return *home / fallback;
}

class PosixFolders final : public io::FolderQueries {
  public:
    std::optional<std::filesystem::path> environment_path(std::string_view name) const override {
        return read_environment(name);
    }
    Result<std::filesystem::path> default_program_data() const override {
        return xdg_folder("XDG_DATA_HOME", std::filesystem::path(".local") / "share");
    }
    Result<std::filesystem::path> roaming_app_data() const override {
        return xdg_folder("XDG_CONFIG_HOME", ".config");
    }
};

} // namespace

const io::FolderQueries& system_folders() {
    static const PosixFolders folders;
    return folders;
}

} // namespace nivora::platform

#endif
