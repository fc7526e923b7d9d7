// The presets' GTK popup menu over a real editor window: it returns at once, and the item the
// user picks later arrives in the menu channel under the owner that showed the menu.
#include "platform/linux/gtk_menu.h"
#include "tests/linux_view/xvfb_fixture.h"

#include <chrono>
#include <gtest/gtest.h>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

// Xlib after everything else: its macros (None, Bool, Status) clash with C++ names.
#include <X11/Xlib.h>

extern char** environ;

namespace nivora::platform {
namespace {

using namespace std::chrono_literals;

class GtkMenuTest : public test::XvfbFixture {
  protected:
    std::unique_ptr<WebView> open_view() {
        WebViewConfig config;
        config.parent_window = host_window_;
        config.bounds = {0, 0, 400, 300};
        config.html = "<body style='background:#345'></body>";
        config.custom_protocol = "spectrum";
        config.on_message = [](std::string) {};
        config.on_navigation = [](const std::string&) { return false; };
        config.on_custom_protocol = [](const CustomProtocolRequest&) {
            return CustomProtocolResponse{404, {}, ""};
        };
        auto view = backend_.create(std::move(config));
        if (!view) return nullptr;
        pump_for(300ms);
        return std::move(view.value());
    }

    // Runs xdotool while GTK keeps running; false when it is missing or fails.
    bool xdotool(const std::vector<std::string>& arguments) {
        std::vector<char*> argv = {const_cast<char*>("xdotool")};
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        pid_t pid = -1;
        if (posix_spawnp(&pid, "xdotool", nullptr, nullptr, argv.data(), environ) != 0) {
            return false;
        }
        int status = -1;
        pump_until([&] { return waitpid(pid, &status, WNOHANG) == pid; });
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
};

TEST_F(GtkMenuTest, TheItemChosenLaterReachesTheChannelUnderItsOwner) {
    auto view = open_view();
    ASSERT_NE(view, nullptr);
    const std::uint64_t owner = MenuEventChannel::new_owner();
    int woken = 0;
    MenuPopup popup;
    popup.parent_window = view->native_window();
    popup.x = 20;
    popup.y = 20;
    popup.items = {{"Default", "default", true, {}},
                   {"Off", "off", false, {}},
                   {"Second", "second", true, {}}};
    popup.owner = owner;
    popup.on_chosen = [&] { ++woken; };

    GtkMenu menu;
    ASSERT_TRUE(menu.show(popup).ok());
    pump_for(300ms);
    EXPECT_TRUE(MenuEventChannel::global().take(owner).empty()) << "nothing chosen yet";

    // Down twice skips the disabled item.
    if (!xdotool({"key", "--delay", "100", "Down", "Down", "Return"})) {
        GTEST_SKIP() << "xdotool is not installed";
    }
    std::vector<std::string> chosen;
    pump_until([&] {
        auto taken = MenuEventChannel::global().take(owner);
        chosen.insert(chosen.end(), taken.begin(), taken.end());
        return !chosen.empty();
    }, 5s);
    EXPECT_EQ(chosen, std::vector<std::string>{"second"});
    EXPECT_EQ(woken, 1);
}

TEST_F(GtkMenuTest, AWindowGtkDoesNotOwnIsRefused) {
    MenuPopup popup;
    popup.parent_window = host_window_;
    popup.items = {{"Default", "default", true, {}}};
    GtkMenu menu;
    EXPECT_FALSE(menu.show(popup).ok());
}

} // namespace
} // namespace nivora::platform
