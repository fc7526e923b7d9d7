// Opening with the system's handler: refusals and failures come back as texts. Nothing that
// would start a program (an existing folder, a web address) is opened here.
#include "platform/opener.h"

#include "tests/windows/temp_folder.h"

#include <gtest/gtest.h>

TEST(WindowsOpener, NothingToOpenAndMissingTargetsFail) {
    EXPECT_EQ(nivora::platform::open_with_system("").error(), "Refusing to open \"\"");

    nivora::windows_test::TempFolder temp;
    const std::string folder(reinterpret_cast<const char*>(temp.path().u8string().c_str()));
    const struct {
        std::string target;
        const char* error;
    } cases[] = {
        {folder + "\\no such file \xc3\xa9", "(error 2)"}, // file not found
        {folder + "\\no such folder\\file", "(error 3)"},  // path not found
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        const auto opened = nivora::platform::open_with_system(c.target);
        ASSERT_FALSE(opened.ok());
        EXPECT_EQ(opened.error().rfind("Could not open \"" + c.target + "\": ", 0), 0u)
            << opened.error();
        EXPECT_NE(opened.error().find(c.error), std::string::npos) << opened.error();
    }
}
