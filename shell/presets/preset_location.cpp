/*
 * Converts between host preset location texts and paths, taking UTF-8 on Windows and raw native
 * bytes elsewhere, so on POSIX a location passes both ways unchanged.
 */
#include "shell/presets/preset_location.h"

#include "framework/io/file/preset_tree.h"

namespace nivora::shell {

std::filesystem::path path_from_location(const char* location) {
#if defined(_WIN32)
    return io::path_from_utf8(location);
#else
    return std::filesystem::path(location);
#endif
}

std::optional<std::string> location_from_path(const std::filesystem::path& path) {
#if defined(_WIN32)
    return io::utf8_from_path(path);
#else
    return path.native();
#endif
}

} // namespace nivora::shell
