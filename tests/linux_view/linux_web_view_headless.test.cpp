// The Linux backend where no editor can be shown: no display, or libraries missing. Each case
// runs in a child process, because whether GTK got loaded is a property of the whole process.
#include "platform/linux/gtk_library.h"
#include "platform/linux/linux_web_view_backend.h"
#include "platform/linux/linux_web_view_libraries.h"

#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <vector>
#include <unistd.h>

namespace nivora::platform {
namespace {

// Runs `body` in a forked child; returns what it reports ("" for success).
std::string in_child(const std::function<std::string()>& body) {
    // Runs `body` in a forked child and returns its report, so environment changes and any library
    // the body loads never reach the test process; the pipe carries the report back and the parent
    // reads until end of file.
    int fds[2];
    if (pipe(fds) != 0) return "pipe failed";
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        // Only the child runs the body; whatever it sets or loads ends with the child.
        const std::string report = body();
        const ssize_t ignored = write(fds[1], report.data(), report.size());
        (void)ignored;
        // _exit leaves the process without running the exit handlers and static destructors copied
        // from the parent; the report already went into the pipe.
        _exit(0);
    }
    // The parent must close its own write end, or the read loop below would never see end of file
    // and would block after the child exits.
    close(fds[1]);
    std::string report;
    char buffer[256];
    ssize_t got = 0;
    // read returns 0 at end of file and -1 on error, and either ends the loop, so a report of any
    // length is gathered in 256-byte pieces.
    while ((got = read(fds[0], buffer, sizeof buffer)) > 0)
        report.append(buffer, got);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // The child always calls _exit(0), so the only failure seen here is abnormal termination, such
    // as a signal; any partial report is kept after the prefix.
    if (!WIFEXITED(status)) return "child crashed: " + report;
    return report;
}

// Reads this process's memory mappings; a line naming libgtk-3.so (which also matches
// libgtk-3.so.0) or any libwebkit2gtk build means GTK is in the process.
bool gtk_is_loaded() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.find("libgtk-3.so") != std::string::npos ||
            line.find("libwebkit2gtk") != std::string::npos) {
            return true;
        }
    }
    return false;
}

// RTLD_NOLOAD only asks whether the library is already mapped, without loading it; otherwise a
// real dlopen is tried in a child, so this process never gets WebKitGTK loaded by the check. Only
// the 4.1 build counts.
bool libraries_installed() {
    return dlopen("libwebkit2gtk-4.1.so.0", RTLD_LAZY | RTLD_NOLOAD) != nullptr ||
           in_child([] {
               return dlopen("libwebkit2gtk-4.1.so.0", RTLD_LAZY) != nullptr ? "" : "missing";
           }).empty();
}

// With DISPLAY removed, the backend must report itself unavailable, refuse to create with an error
// naming DISPLAY, and finish without GTK ever being mapped into the process.
TEST(LinuxWebViewHeadless, WithoutDisplayTheEditorIsUnavailableAndGtkIsNeverLoaded) {
    EXPECT_EQ(in_child([] {
                  unsetenv("DISPLAY");
                  LinuxWebViewBackend backend;
                  if (backend.available()) return std::string("available without a display");
                  auto created = backend.create(WebViewConfig{});
                  if (created) return std::string("created without a display");
                  if (created.error().find("DISPLAY is not set") == std::string::npos) {
                      return "unclear error: " + created.error();
                  }
                  backend.pump(); // harmless before anything started
                  if (gtk_is_loaded()) return std::string("GTK was loaded");
                  return std::string();
              }),
              "");
}

// Runs only where WebKitGTK 4.1 loads, so that the error checked is the one naming the display
// that does not answer.
TEST(LinuxWebViewHeadless, WithADisplayThatDoesNotAnswerCreateFailsAndNamesIt) {
    if (!libraries_installed()) GTEST_SKIP() << "WebKitGTK 4.1 is not installed";
    EXPECT_EQ(in_child([] {
                  setenv("DISPLAY", ":65000", 1);
                  LinuxWebViewBackend backend;
                  if (backend.available()) return std::string("available on a dead display");
                  auto created = backend.create(WebViewConfig{});
                  if (created) return std::string("created on a dead display");
                  if (created.error().find(":65000") == std::string::npos) {
                      return "unclear error: " + created.error();
                  }
                  return std::string();
              }),
              "");
}

// What hosts are told before an editor exists: asked without loading or starting anything.
TEST(LinuxWebViewHeadless, InstalledAnswersFromDisplayAndLibraryFilesAlone) {
    // Empty files are enough: each one is named by a library soname, and installed() is expected
    // to judge by the files alone.
    const std::string folder = "/tmp/nivora-libraries-" + std::to_string(getpid());
    std::filesystem::create_directories(folder);
    for (int file = 0; file <= static_cast<int>(gtk::GtkLibraryFile::webkit); ++file)
        std::ofstream(folder + "/" + gtk_library_soname(static_cast<gtk::GtkLibraryFile>(file)));
    // A linker cache path that does not exist, so only the listed folders can supply a library.
    const LibrarySearch nowhere{{}, "/nonexistent/ld.so.cache", {}};
    const LibrarySearch only_folder{{folder}, "/nonexistent/ld.so.cache", {}};
    struct Case {
        const char* what;
        const char* display; // nullptr: unset
        std::optional<LibrarySearch> search;
        bool expected;
    };
    // The last case sets DISPLAY to an empty string, which must count the same as an unset display
    // even with every library present.
    const Case cases[] = {
        {"no display", nullptr, std::nullopt, false},
        {"libraries nowhere", ":65000", nowhere, false},
        {"every library file in a searched folder", ":65000", only_folder, true},
        {"no display, libraries there", "", only_folder, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(in_child([&] {
                      if (c.display != nullptr) {
                          setenv("DISPLAY", c.display, 1);
                      } else {
                          unsetenv("DISPLAY");
                      }
                      // A case with no search of its own uses the machine's, so the "no display"
                      // case fails on the display and not on the folders.
                      const LinuxWebViewBackend backend(c.search.value_or(system_library_search()));
                      if (backend.installed() != c.expected) return std::string("wrong answer");
                      if (gtk_is_loaded()) return std::string("GTK was loaded");
                      return std::string();
                  }),
                  "");
    }
    // The machine's own search finds what the linker finds.
    EXPECT_EQ(in_child([] {
                  setenv("DISPLAY", ":65000", 1);
                  const bool installed = LinuxWebViewBackend().installed();
                  if (gtk_is_loaded()) return std::string("GTK was loaded");
                  return std::string(installed ? "yes" : "no");
              }),
              libraries_installed() ? "yes" : "no");
    std::filesystem::remove_all(folder);
}

// Debian 11 and Ubuntu 20.04 carry only the libsoup 2 build of WebKitGTK (4.0); where both are
// installed 4.1 is used, and a series with one library missing is never chosen (opening half
// of 4.1 and then 4.0 would put both libsoups in one process).
TEST(LinuxWebViewHeadless, ChoosesTheWebKitSeriesWhoseLibrariesAreAllThere) {
    using enum WebKitSeries;
    using gtk::GtkLibraryFile;
    // Each series in `complete` gets every library file written for it; `loose` adds single files
    // beside them to build half-installed series.
    struct Case {
        const char* what;
        std::vector<WebKitSeries> complete;
        std::vector<std::string> loose; // single files beside them
        std::optional<WebKitSeries> expected;
    };
    const Case cases[] = {
        {"neither", {}, {}, std::nullopt},
        {"4.0 only", {v4_0}, {}, v4_0},
        {"4.1 only", {v4_1}, {}, v4_1},
        {"both", {v4_0, v4_1}, {}, v4_1},
        {"4.1 without its libsoup, 4.0 whole", {v4_0},
         {"libwebkit2gtk-4.1.so.0", "libjavascriptcoregtk-4.1.so.0"}, v4_0},
        {"4.0's WebKit with 4.1's libsoup", {},
         {"libwebkit2gtk-4.0.so.37", "libjavascriptcoregtk-4.0.so.18", "libsoup-3.0.so.0"},
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removing first means files left from an earlier case, or an earlier run with the same
        // pid, cannot change the answer.
        const std::string folder = "/tmp/nivora-series-" + std::to_string(getpid());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        for (const WebKitSeries series : c.complete) {
            for (int file = 0; file <= static_cast<int>(GtkLibraryFile::webkit); ++file)
                std::ofstream(folder + "/" +
                              gtk_library_soname(static_cast<GtkLibraryFile>(file), series));
        }
        if (c.complete.empty()) {
            // The GTK half alone, so only the WebKit part decides.
            for (int file = 0; file < static_cast<int>(GtkLibraryFile::soup); ++file)
                std::ofstream(folder + "/" + gtk_library_soname(static_cast<GtkLibraryFile>(file)));
        }
        for (const std::string& name : c.loose)
            std::ofstream(folder + "/" + name);
        // For example, "4.1 without its libsoup, 4.0 whole" must yield v4_0: 4.1 is preferred
        // where both are complete, but here it lacks a file.
        EXPECT_EQ(installed_webkit_series({{folder}, "/nonexistent/ld.so.cache", {}}), c.expected);
        std::filesystem::remove_all(folder);
    }
}

// The ""s literal keeps the embedded NUL separators in the string; a plain char literal would end
// at the first NUL. A match must be a whole NUL-delimited entry.
TEST(LinuxWebViewHeadless, TheLinkerCacheNamesALibraryOnlyAsAWholeName) {
    using namespace std::string_literals;
    const std::string cache = "ld.so-1.7.0\0libgtk-3.so.0\0/usr/lib/libwebkit2gtk-4.1.so.0\0"s;
    EXPECT_TRUE(cache_names_library(cache, "libgtk-3.so.0"));
    EXPECT_FALSE(cache_names_library(cache, "libgtk-3.so"));            // a prefix of a name
    EXPECT_FALSE(cache_names_library(cache, "libwebkit2gtk-4.1.so.0")); // only inside a path
    EXPECT_FALSE(cache_names_library(cache, ""));
}

// Every library resolves by its usual soname except WebKit, which is given a name no file has.
TEST(LinuxWebViewHeadless, AMissingLibraryFailsWithItsName) {
    const std::string report = in_child([] {
        auto api = open_gtk_api([](gtk::GtkLibraryFile file) {
            return file == gtk::GtkLibraryFile::webkit ? std::string("libnivora-absent.so.0")
                                                       : gtk_library_soname(file);
        });
        if (api) return std::string("opened without WebKit");
        return api.error();
    });
    // Without the libraries installed, an earlier library may fail to open before WebKit is tried,
    // so only the common prefix is checked.
    if (libraries_installed()) {
        EXPECT_TRUE(report.starts_with("Could not load libnivora-absent.so.0")) << report;
    } else {
        EXPECT_TRUE(report.starts_with("Could not load lib")) << report;
    }
}

// Opening the full API resolves every declared function; this is done in a child so the test
// process stays free of GTK.
TEST(LinuxWebViewHeadless, EveryDeclaredFunctionResolvesInTheInstalledLibraries) {
    if (!libraries_installed()) GTEST_SKIP() << "WebKitGTK 4.1 is not installed";
    EXPECT_EQ(in_child([] {
                  auto api = open_gtk_api();
                  return api ? std::string() : api.error();
              }),
              "");
}

} // namespace
} // namespace nivora::platform
