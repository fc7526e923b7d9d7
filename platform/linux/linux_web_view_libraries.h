// Whether the dynamic linker would find a library, asked without loading it: the editor is
// offered to hosts before anything of GTK may be touched.
#pragma once

#include "platform/linux/gtk_library.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nivora::platform {

struct LibrarySearch {
    // Searched first, in order (LD_LIBRARY_PATH).
    std::vector<std::filesystem::path> folders;
    // The linker's cache of installed libraries (/etc/ld.so.cache).
    std::filesystem::path cache;
    // Searched last, as the linker does when the cache does not know a name.
    std::vector<std::filesystem::path> default_folders;
};

// [any thread] This process's search: its LD_LIBRARY_PATH, the system cache, the usual folders.
LibrarySearch system_library_search();

// [any thread] The WebKitGTK series whose every library, from glib to WebKitGTK, the linker would
// find; 4.1 where both are. Loads nothing.
std::optional<WebKitSeries> installed_webkit_series(const LibrarySearch& search);

// [any thread] DISPLAY names a display and one WebKitGTK series is installed. Loads nothing.
bool web_view_installed(const LibrarySearch& search);

// [any thread] True when every one of `sonames` is loaded already, lies in one of the folders,
// or is named in the cache. Reads the cache file and folder entries, loads nothing.
bool libraries_findable(const std::vector<std::string>& sonames, const LibrarySearch& search);

// Whether the linker cache's contents name `soname` as a library (any of its format versions:
// the names are NUL-terminated strings in its string table, and paths always hold a '/').
bool cache_names_library(std::string_view cache, std::string_view soname);

} // namespace nivora::platform
