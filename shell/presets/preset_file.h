// Reading and writing preset files: the state blob with the "Fields" domain, through 8 KiB
// buffers. Failures come back as the texts the user is shown (with the editor's "$n" break).
#pragma once

#include "framework/result.h"
#include "framework/state/state_blob.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace nivora::shell {

// A preset file that could not be read: the text the user is shown, and the system's error
// number when the system refused to open the file (0 otherwise).
struct PresetFileError {
    std::string message;
    int os_error = 0;
};

// [main thread] Reads the file with the full blob reader: every domain it holds is applied, and
// domains before a failure stay applied. Fails with "Error opening preset file {path}: $n{error}"
// or "Error loading preset file {path}: $n{error}".
Result<Unit, PresetFileError> load_preset_file(const std::filesystem::path& path,
                                               state::StateDomains& domains);

// [main thread] Writes the "Fields" domain into a temporary file beside `path` and renames it
// over `path` once complete, so a failed save leaves an existing preset as it was. Fails with
// "Error creating preset file {path}: $n{error}" or "Error writing preset file {path}: $n{error}".
Result<Unit> save_preset_file(const std::filesystem::path& path,
                              const state::StateDomains& domains);

// A path as the user reads it: UTF-8, with U+FFFD for what cannot be shown.
std::string display_path(const std::filesystem::path& path);

// A text meant for the editor as a host shows it: the editor's "$n" break becomes a newline,
// with the spaces around it dropped as the editor drops them.
std::string plain_text(std::string_view editor_text);

} // namespace nivora::shell
