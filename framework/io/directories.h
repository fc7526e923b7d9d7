// Where the plug-in keeps its files: the machine-wide preset folder and the per-user data folder
// (display scale, web view data). The rules are the same on every system; only the system's
// own answers (environment, known folders) come from `platform/folders.h`.
#pragma once

#include "framework/result.h"

#include <filesystem>
#include <optional>
#include <string_view>

namespace nivora::io {

// What the folder rules ask the operating system. [any thread]
class FolderQueries {
  public:
    virtual ~FolderQueries() = default;
    // An environment variable as a path; nothing when it is unset or empty.
    virtual std::optional<std::filesystem::path> environment_path(std::string_view name) const = 0;
    // The machine-wide program data folder used when PROGRAMDATA is unset.
    virtual Result<std::filesystem::path> default_program_data() const = 0;
    // The per-user roaming application data folder.
    virtual Result<std::filesystem::path> roaming_app_data() const = 0;
};

inline constexpr std::string_view program_data_variable = "PROGRAMDATA";

// <PROGRAMDATA, or the system default>/Vesk Audio/Nivora/Presets, made absolute against the
// current directory.
Result<std::filesystem::path> preset_folder(const FolderQueries& queries);

// <roaming application data>/Vesk Audio/Nivora, made absolute against the current directory.
Result<std::filesystem::path> user_data_folder(const FolderQueries& queries);

// Joins a relative path onto the current directory; an absolute path stays as it is.
std::filesystem::path absolute_path(const std::filesystem::path& path);

} // namespace nivora::io
