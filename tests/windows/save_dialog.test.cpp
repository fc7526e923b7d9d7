// The save dialog's filter list (the dialog itself is a window no test may open).
#include "platform/windows/win32_save_dialog.h"

#include <gtest/gtest.h>

TEST(Win32SaveDialog, OneFilterForTheExtension) {
    using namespace std::string_literals;
    EXPECT_EQ(nivora::platform::save_dialog_filter("Nivora Preset", "nvr"),
              L"Nivora Preset\0*.nvr\0\0"s);
    EXPECT_EQ(nivora::platform::save_dialog_filter("Pr\xc3\xa9r\xc3\xa9glages", "nvr"),
              L"Pr\u00e9r\u00e9glages\0*.nvr\0\0"s);
}
