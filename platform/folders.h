// The running system's answers to the folder rules of `framework/io/directories.h`:
// environment variables and the known folders. POSIX: platform/posix/; Windows:
// platform/windows/.
#pragma once

#include "framework/io/directories.h"

namespace nivora::platform {

// [any thread] Stateless; lives for the whole process.
const io::FolderQueries& system_folders();

} // namespace nivora::platform
