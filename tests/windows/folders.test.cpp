// Folders on Windows: environment variables (any text, any length), the ProgramData fallback,
// the roaming application data folder, and the preset folder built from them with backslashes.
#include "platform/folders.h"

#include "framework/io/directories.h"
#include "tests/windows/scoped_variable.h"
#include "tests/windows/temp_folder.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using nivora::platform::system_folders;
using namespace nivora::windows_test;

// Checks system_folders() on Windows against real environment variables, set and restored through
// ScopedVariable, and a TempFolder. environment_path must give nothing for a missing or empty
// variable, and the exact wide text otherwise. That includes text outside the ANSI code page and
// values longer than, or exactly as long as, a first read buffer. The ProgramData default, the
// roaming folder, and the user and preset folders the io helpers build from them are compared as
// native wide paths, so every separator must be a backslash.
TEST(WindowsFolders, EnvironmentVariablesAreReadAsWideTextOfAnyLength) {
    ScopedVariable variable(L"NIVORA_TEST_FOLDER");
    const auto& folders = system_folders();

    variable.remove();
    EXPECT_EQ(folders.environment_path("NIVORA_TEST_FOLDER"), std::nullopt);
    variable.set(L"");
    EXPECT_EQ(folders.environment_path("NIVORA_TEST_FOLDER"), std::nullopt);

    const std::wstring cases[] = {
        L"C:\\Data",
        L"C:\\Donn\u00e9es\\\u30d7\u30ea\u30bb\u30c3\u30c8", // outside the ANSI code page
        L"C:\\" + std::wstring(300, L'x'),                   // longer than the first buffer
        L"C:\\" + std::wstring(63, L'y'),                    // exactly fills the first buffer
    };
    for (const std::wstring& value : cases) {
        variable.set(value);
        const auto read = folders.environment_path("NIVORA_TEST_FOLDER");
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(read->native(), value);
    }
}

TEST(WindowsFolders, ProgramDataFallbackAndRoamingFolder) {
    const auto& folders = system_folders();
    // The fallback that the last test reaches by removing PROGRAMDATA.
    EXPECT_EQ(folders.default_program_data()->native(), L"C:\\ProgramData");

    auto roaming = folders.roaming_app_data();
    ASSERT_TRUE(roaming.ok()) << roaming.error();
    EXPECT_TRUE(roaming->is_absolute()) << roaming->string();
    // The roaming folder must be an absolute path to a folder that exists.
    EXPECT_TRUE(fs::is_directory(*roaming)) << roaming->string();

    auto user = nivora::io::user_data_folder(folders);
    ASSERT_TRUE(user.ok());
    // The user folder is the roaming folder plus two fixed components, joined with backslashes.
    EXPECT_EQ(user->native(), roaming->native() + L"\\Vesk Audio\\Nivora");
}

TEST(WindowsFolders, PresetFolderFromProgramDataWithBackslashes) {
    ScopedVariable program_data(L"PROGRAMDATA");
    TempFolder temp;
    // The accented letters and the space in the root check that PROGRAMDATA is read as wide text
    // and kept as it is.
    const std::wstring root = temp.path().native() + L"\\Pr\u00e9sets \u00fc";

    program_data.set(root);
    EXPECT_EQ(nivora::io::preset_folder(system_folders())->native(),
              root + L"\\Vesk Audio\\Nivora\\Presets");

    // With the variable removed, the preset folder is built on the C:\ProgramData fallback.
    program_data.remove();
    EXPECT_EQ(nivora::io::preset_folder(system_folders())->native(),
              L"C:\\ProgramData\\Vesk Audio\\Nivora\\Presets");
}
