// Preset files as a host's preset browser names them: a path text that the system's file
// functions take, which is the path's bytes on POSIX and UTF-8 on Windows.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace nivora::shell {

std::filesystem::path path_from_location(const char* location);

// Nothing for a Windows path that is not valid Unicode: it has no UTF-8 form.
std::optional<std::string> location_from_path(const std::filesystem::path& path);

} // namespace nivora::shell
