/*
 * Decides, without opening any new library, whether WebKitGTK and the libraries it comes with
 * could be loaded. A name is found if it is already loaded in the process, in a folder from
 * LD_LIBRARY_PATH, in the linker cache, or in one of the default folders, tried in that order.
 * `installed_webkit_series` tries the 4.1 series before 4.0, and `web_view_installed` also
 * requires DISPLAY to be set.
 */
#include "platform/linux/linux_web_view_libraries.h"

#include "platform/linux/gtk_library.h"

#include <cstdlib>
#include <dlfcn.h>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>

namespace nivora::platform {
namespace {

// Splits on ':' or ';': "/a::/b;" gives "/a" and "/b", and a null text gives no folders.
std::vector<std::filesystem::path> path_list(const char* text) {
    std::vector<std::filesystem::path> folders;
    if (text == nullptr) return folders;
    std::string_view rest(text);
    while (!rest.empty()) {
        const auto end = rest.find_first_of(":;");
        const std::string_view entry = rest.substr(0, end);
        // An empty entry would mean the current folder, which the editor never counts on.
        if (!entry.empty()) folders.emplace_back(entry);
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return folders;
}

bool in_folder(const std::filesystem::path& folder, const std::string& soname) {
    std::error_code error;
    // The error_code form turns an unreadable folder into "not found" instead of an exception.
    return std::filesystem::exists(folder / soname, error);
}

} // namespace

LibrarySearch system_library_search() {
    LibrarySearch search;
    search.folders = path_list(std::getenv("LD_LIBRARY_PATH"));
    search.cache = "/etc/ld.so.cache";
    search.default_folders = {"/lib/x86_64-linux-gnu",
                              "/usr/lib/x86_64-linux-gnu",
                              "/lib64",
                              "/usr/lib64",
                              "/lib",
                              "/usr/lib"};
    return search;
}

// Matches the name only as a whole string with a NUL on each side. A cache holding "libfoo.so.10"
// does not match "libfoo.so.1". An empty name never matches.
bool cache_names_library(std::string_view cache, std::string_view soname) {
    if (soname.empty()) return false;
    std::string needle;
    needle.reserve(soname.size() + 2);
    needle.push_back('\0');
    needle.append(soname);
    needle.push_back('\0');
    return cache.find(needle) != std::string_view::npos;
}

bool libraries_findable(const std::vector<std::string>& sonames, const LibrarySearch& search) {
    // Shared by every name in the call, so the cache file is read at most once; a missing file
    // reads as empty and matches nothing.
    std::optional<std::string> cache; // read once, when a name is not found before it
    const auto findable = [&](const std::string& soname) {
        // RTLD_NOLOAD only answers for a library that is in the process already.
        if (void* loaded = dlopen(soname.c_str(), RTLD_LAZY | RTLD_NOLOAD)) {
            // Without this close, the check would leave an extra reference on a library the
            // process already had.
            dlclose(loaded); // drops the reference NOLOAD added
            return true;
        }
        for (const auto& folder : search.folders) {
            if (in_folder(folder, soname)) return true;
        }
        if (!cache) {
            std::ifstream file{search.cache, std::ios::binary};
            cache =
                std::string{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        }
        if (cache_names_library(*cache, soname)) return true;
        for (const auto& folder : search.default_folders) {
            if (in_folder(folder, soname)) return true;
        }
        return false;
    };
    for (const auto& soname : sonames) {
        // Stops at the first name that cannot be found.
        if (!findable(soname)) return false;
    }
    return true;
}

std::optional<WebKitSeries> installed_webkit_series(const LibrarySearch& search) {
    // Returns the first series whose files can all be found, so 4.1 wins when both are installed.
    for (const WebKitSeries series : {WebKitSeries::v4_1, WebKitSeries::v4_0}) {
        std::vector<std::string> sonames;
        // The library files are numbered from glib to webkit without gaps.
        for (int file = 0; file <= static_cast<int>(gtk::GtkLibraryFile::webkit); ++file)
            sonames.push_back(gtk_library_soname(static_cast<gtk::GtkLibraryFile>(file), series));
        if (libraries_findable(sonames, search)) return series;
    }
    return std::nullopt;
}

bool web_view_installed(const LibrarySearch& search) {
    const char* display = std::getenv("DISPLAY");
    // An unset or empty DISPLAY answers false before any file is looked at, matching the check in
    // `GtkRuntime::start`.
    if (display == nullptr || *display == '\0') return false;
    return installed_webkit_series(search).has_value();
}

} // namespace nivora::platform
