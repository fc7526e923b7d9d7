// The display-scale record's file on this platform. POSIX reads and writes the word in place and
// never maps the file, so another program cutting the file short cannot fault the host's process
// (a read then reports the short file instead). Windows maps it: there no program can cut short
// a file that is mapped.
#pragma once

#include "framework/ipc/word_file.h"

#include <filesystem>
#include <memory>

namespace nivora::platform {

// [any thread] Opens the file for reading and writing, creating it (not its folder) when
// missing; fails with the reason.
Result<std::unique_ptr<ipc::WordFile>> open_global_data_file(const std::filesystem::path& path);

} // namespace nivora::platform
