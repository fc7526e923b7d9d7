// Starting the editor program. It travels inside the plug-in as bytes; it is started from an
// in-memory file where the system allows that, else from a private cache file that is checked
// against those bytes before every start. The program gets one end of a socket pair as
// descriptor 3 and runs as the leader of a new process group, so that it and the web engine's
// processes it starts can be ended together. [main thread]
#pragma once

#include "framework/result.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <sys/types.h>

namespace nivora::platform {

struct LaunchedProgram {
    pid_t pid = -1;
    int channel_fd = -1; // our end of the socket pair, close-on-exec
};

enum class LaunchFrom {
    memory_then_cache, // the normal way
    cache_only,        // tests: the fallback on its own
};

// The program's descriptor number for its end of the channel.
inline constexpr int editor_channel_fd = 3;

// Starts `image` (an ELF executable's bytes). `cache_folder` is where the fallback keeps its
// copy (created private to the user when missing).
Result<LaunchedProgram> launch_program_image(std::span<const unsigned char> image,
                                             const std::filesystem::path& cache_folder,
                                             LaunchFrom from = LaunchFrom::memory_then_cache);

// Starts a program file as it is (tests and development builds).
Result<LaunchedProgram> launch_program_file(const std::filesystem::path& program);

// The fallback's folder: $XDG_CACHE_HOME (or ~/.cache) then "Vesk Audio/Nivora".
Result<std::filesystem::path> editor_cache_folder();

} // namespace nivora::platform
