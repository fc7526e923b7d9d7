// Reading a preset file without touching an instance: the host's preset browser indexes files
// this way, and a host's preset load reads the file once before it changes anything.
#pragma once

#include "framework/result.h"
#include "shell/presets/preset_file.h"

#include <filesystem>

namespace nivora::shell {

// [any thread] Reads the file as an instance's preset load does, with the domains an instance
// has, into values of its own that are then dropped. Succeeds exactly when that load would
// (unless the file changes in between) and fails with the load's own error.
Result<Unit, PresetFileError> check_preset_file(const std::filesystem::path& path);

} // namespace nivora::shell
