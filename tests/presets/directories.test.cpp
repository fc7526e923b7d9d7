/*
 * Checks how the preset and user data folders are resolved from folder queries. preset_folder
 * takes PROGRAMDATA from the environment when present, resolving a relative value against the
 * current directory, else the system's default data folder, then appends "Vesk
 * Audio/Nivora/Presets"; user_data_folder appends "Vesk Audio/Nivora" to the roaming folder. A
 * failing query's error passes through. FakeFolders answers the queries from plain fields so each
 * case is set directly, while on POSIX the real system_folders are checked under HOME and XDG
 * variables that ScopedEnvironment sets and restores.
 */
#include "framework/io/directories.h"

#include "platform/folders.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string>

namespace fs = std::filesystem;
using nivora::Result;

namespace {

// An absolute path on this system: "/os/data" here, on Windows with the current drive.
fs::path rooted(const char* path) {
    // root_name is empty on POSIX and the current drive on Windows, so "/os/data" becomes an
    // absolute path on both.
    return fs::current_path().root_name() / path;
}

class FakeFolders final : public nivora::io::FolderQueries {
  public:
    std::map<std::string, fs::path> environment;
    // Both defaults start present; tests reset them to see the failure pass through.
    std::optional<fs::path> program_data = rooted("/os/data");
    std::optional<fs::path> roaming = rooted("/os/config");

    std::optional<fs::path> environment_path(std::string_view name) const override {
        auto found = environment.find(std::string(name));
        // An unset name gives nullopt, which makes preset_folder fall back to
        // default_program_data.
        return found == environment.end() ? std::nullopt : std::optional(found->second);
    }
    Result<fs::path> default_program_data() const override {
        if (program_data) return *program_data;
        return Result<fs::path>::failure("no data folder");
    }
    Result<fs::path> roaming_app_data() const override {
        if (roaming) return *roaming;
        return Result<fs::path>::failure("no config folder");
    }
};

#ifndef _WIN32
// Sets or clears environment variables for one test and puts the old values back.
class ScopedEnvironment {
  public:
    void set(const char* name, const char* value) {
        // Only the first set of a name saves its value, so the destructor restores what it held
        // before the test rather than an intermediate value.
        if (!saved_.count(name)) {
            const char* old = std::getenv(name);
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnvironment() {
        for (const auto& [name, value] : saved_) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
    }

  private:
    std::map<std::string, std::optional<std::string>> saved_;
};
#endif

} // namespace

TEST(Directories, PresetFolderUnderProgramDataOrTheSystemDefault) {
    FakeFolders folders;
    // With no PROGRAMDATA: "/os/data" plus "Vesk Audio/Nivora/Presets".
    EXPECT_EQ(*nivora::io::preset_folder(folders), rooted("/os/data/Vesk Audio/Nivora/Presets"));
    folders.environment["PROGRAMDATA"] = rooted("/shared");
    EXPECT_EQ(*nivora::io::preset_folder(folders), rooted("/shared/Vesk Audio/Nivora/Presets"));
    folders.environment["PROGRAMDATA"] = "relative";
    // A relative PROGRAMDATA is joined to the current directory.
    EXPECT_EQ(*nivora::io::preset_folder(folders),
              fs::current_path() / "relative/Vesk Audio/Nivora/Presets");

    folders.environment.clear();
    folders.program_data.reset();
    // The default's own error text comes back unchanged.
    EXPECT_EQ(nivora::io::preset_folder(folders).error(), "no data folder");
}

TEST(Directories, UserDataFolderUnderTheRoamingFolder) {
    FakeFolders folders;
    EXPECT_EQ(*nivora::io::user_data_folder(folders), rooted("/os/config/Vesk Audio/Nivora"));
    folders.roaming.reset();
    EXPECT_FALSE(nivora::io::user_data_folder(folders));
}

#ifndef _WIN32
TEST(PosixFolders, XdgFoldersWhenAbsoluteElseUnderHome) {
    ScopedEnvironment env;
    const auto& system = nivora::platform::system_folders();
    env.set("HOME", "/home/tester");
    // Unset XDG variables fall back under HOME: "/home/tester/.local/share" and
    // "/home/tester/.config".
    env.set("XDG_DATA_HOME", nullptr);
    env.set("XDG_CONFIG_HOME", nullptr);
    EXPECT_EQ(*system.default_program_data(), fs::path("/home/tester/.local/share"));
    EXPECT_EQ(*system.roaming_app_data(), fs::path("/home/tester/.config"));
    env.set("XDG_DATA_HOME", "/xdg/data");
    // An absolute XDG_DATA_HOME is taken as is, while a relative XDG_CONFIG_HOME is ignored in
    // favour of the HOME fallback.
    env.set("XDG_CONFIG_HOME", "relative/config");
    EXPECT_EQ(*system.default_program_data(), fs::path("/xdg/data"));
    EXPECT_EQ(*system.roaming_app_data(), fs::path("/home/tester/.config"));

    // An empty PROGRAMDATA counts as unset.
    env.set("PROGRAMDATA", "");
    EXPECT_EQ(system.environment_path("PROGRAMDATA"), std::nullopt);
    env.set("PROGRAMDATA", "/srv/shared");
    EXPECT_EQ(*nivora::io::preset_folder(system),
              fs::path("/srv/shared/Vesk Audio/Nivora/Presets"));
}
#endif
