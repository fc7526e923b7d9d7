// Opening with the system's handler: refusals and failures come back as texts. Nothing that
// would start a program (an existing folder, a web address) is opened here.
#include "platform/opener.h"

#include <gtest/gtest.h>

TEST(WindowsOpener, NothingToOpenAndMissingTargetsFail) {
    EXPECT_EQ(nivora::platform::open_with_system("").error(), "Refusing to open \"\"");

    const std::string missing = "C:\\nivora-missing-folder\\no such file \xc3\xa9";
    const auto opened = nivora::platform::open_with_system(missing);
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error().rfind("Could not open \"" + missing + "\": ", 0), 0u)
        << opened.error();
    EXPECT_NE(opened.error().find("(error 2)"), std::string::npos)
        << opened.error(); // file not found
}
