// Keys posted to the host's window as a keyboard would have sent them there, read back from a
// real window's queue (Wine, null display driver), and the window that gets them.
#include "framework/log/logger.h"
#include "platform/windows/win32_input.h"
#include "shell/gui/platform_editor_input.h"
#include "tests/windows/test_windows.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using namespace nivora::platform;
using nivora::windows_test::TestWindows;

namespace {

// Checks Win32Input's key posting and key target on TestWindows, and key forwarding through
// PlatformEditorInput. Each post must put one message in the host window's queue: WM_KEYDOWN or
// WM_KEYUP, or the system variants when Alt is held. Its lParam must be laid out as a keyboard
// would send it: repeat count 1, the system's scan byte, and the extended, Alt, previous-state and
// transition bits. Each message is read back with PeekMessage, and the queue must be empty at the
// end. Failed posts are checked both as the returned error and as the single warning the
// forwarding logs. key_target is checked as focus moves around the host's windows and to another
// window.
std::uintptr_t handle(HWND window) {
    return reinterpret_cast<std::uintptr_t>(window);
}

// The next key message waiting for `window`, removed from its queue.
std::optional<MSG> take_key_message(HWND window) {
    MSG message{};
    // PM_REMOVE takes the message off, so each case reads only what its own post added. The
    // WM_KEYFIRST..WM_KEYLAST filter skips other traffic.
    if (!PeekMessageW(&message, window, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) return std::nullopt;
    return message;
}

std::uint32_t scan_byte(std::uint32_t virtual_key) {
    // MAPVK_VK_TO_VSC_EX can put an extended prefix in the high byte. Only the low byte goes in
    // the lParam's scan-code field.
    return MapVirtualKeyW(virtual_key, MAPVK_VK_TO_VSC_EX) & 0xFFu;
}

// The editor's web view as the key forwarding sees it: a native window, nothing else.
class EditorWindow final : public WebView {
  public:
    explicit EditorWindow(HWND window) : window_(window) {}
    void evaluate_script(const std::string&) override {}
    void set_bounds(const WebViewBounds&) override {}
    void set_visible(bool) override {}
    void focus() override {}
    std::uintptr_t native_window() const override { return handle(window_); }

  private:
    HWND window_;
};

} // namespace

TEST(KeyPosting, MessageAndLParamAsAKeyboardWouldSendThem) {
    struct Case {
        const char* what;
        ForwardedKey key;
        UINT message;
        bool extended;
        bool alt;    // bit 29
        bool before; // bit 30: the key was down before
        bool up;     // bit 31
    };
    // In each key, the first value is true for a press and false for a release; the fourth tells
    // left Ctrl (1) from right Ctrl (2), and the numpad's Enter carries 3.
    const Case cases[] = {
        {"right Ctrl is extended",
         {true, VK_CONTROL, "ControlRight", 2, false, false},
         WM_KEYDOWN,
         true,
         false,
         false,
         false},
        {"left Ctrl is not",
         {true, VK_CONTROL, "ControlLeft", 1, false, false},
         WM_KEYDOWN,
         false,
         false,
         false,
         false},
        {"key up", {false, 'A', "KeyA", 0, false, false}, WM_KEYUP, false, false, true, true},
        {"repeated key down",
         {true, 'A', "KeyA", 0, true, false},
         WM_KEYDOWN,
         false,
         false,
         true,
         false},
        {"Alt makes a system key down",
         {true, 'F', "KeyF", 0, false, true},
         WM_SYSKEYDOWN,
         false,
         true,
         false,
         false},
        {"and a system key up",
         {false, 'F', "KeyF", 0, false, true},
         WM_SYSKEYUP,
         false,
         true,
         true,
         true},
        {"arrow keys are extended",
         {true, VK_LEFT, "ArrowLeft", 0, false, false},
         WM_KEYDOWN,
         true,
         false,
         false,
         false},
        {"the numpad's Enter is not",
         {true, VK_RETURN, "NumpadEnter", 3, false, false},
         WM_KEYDOWN,
         false,
         false,
         false,
         false},
    };
    // One set of windows and one Win32Input serve every case, because each case removes its
    // message before the next one posts.
    TestWindows windows;
    Win32Input input;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(input.post_key(handle(windows.host), c.key).ok());
        const auto posted = take_key_message(windows.host);
        ASSERT_TRUE(posted.has_value());
        EXPECT_EQ(posted->message, c.message);
        EXPECT_EQ(posted->wParam, c.key.virtual_key);
        const auto lparam = static_cast<std::uint32_t>(posted->lParam);
        // Bits 0-15 hold the repeat count, 16-23 the scan byte and 24 the extended flag.
        EXPECT_EQ(lparam & 0xFFFFu, 1u); // repeat count
        EXPECT_EQ((lparam >> 16) & 0xFFu, scan_byte(c.key.virtual_key));
        EXPECT_EQ((lparam >> 24) & 1u, c.extended ? 1u : 0u);
        EXPECT_EQ((lparam >> 29) & 1u, c.alt ? 1u : 0u);
        EXPECT_EQ((lparam >> 30) & 1u, c.before ? 1u : 0u);
        EXPECT_EQ((lparam >> 31) & 1u, c.up ? 1u : 0u);
    }
    // Every post added exactly one key message.
    EXPECT_FALSE(take_key_message(windows.host).has_value());
    // The scan codes are the system's own, not zero.
    EXPECT_EQ(scan_byte('A'), 0x1Eu);
}

TEST(KeyPosting, PostingToAWindowThatIsGoneFailsWithTheMessageAndKey) {
    Win32Input input;
    // Destroyed at once, so the handle names no window.
    const HWND gone =
        CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    DestroyWindow(gone);
    const auto posted = input.post_key(handle(gone), {true, 'A', "KeyA", 0, false, false});
    ASSERT_FALSE(posted.ok());
    // 0x100 is WM_KEYDOWN and 65 is 'A'; the system's error text follows the prefix.
    EXPECT_EQ(
        posted.error().rfind("win32: PostMessageW failed message=0x100 virtual_key=65; error=", 0),
        0u)
        << posted.error();
    // A zero handle fails as well.
    EXPECT_FALSE(input.post_key(0, {true, 'A', "KeyA", 0, false, false}).ok());
}

// The editor's key forwarding over the Win32 services: a key the host's window cannot take is
// logged once as a warning, with the message, the key and the system's reason.
TEST(KeyPosting, AFailedPostIsLoggedWithMessageKeyAndReason) {
    struct Record {
        nivora::log::Level level;
        std::string text;
    };
    std::vector<Record> records;
    // Routes log output at level "warn" into records. The second configure_for_tests call removes
    // the sink before records is checked.
    nivora::log::configure_for_tests(
        "warn", [&](nivora::log::Level level, std::string_view, std::string_view text) {
            records.push_back({level, std::string(text)});
        });
    const HWND gone =
        CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    DestroyWindow(gone);
    TestWindows windows;
    EditorWindow view(windows.editor);
    nivora::shell::gui::PlatformEditorInput input(nullptr, std::make_unique<Win32Input>());
    // Attached to a destroyed host window, so the forwarded key cannot be posted.
    input.attach(handle(gone), view);
    // A release (first value false) of F5, hence message 0x101 and virtual_key 116 in the expected
    // text.
    input.forward_key_press({false, VK_F5, "F5", 0, false, false});
    nivora::log::configure_for_tests("warn", {});

    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, nivora::log::Level::Warn);
    const std::string expected =
        "keyboard forwarding win32: PostMessageW failed message=0x101 virtual_key=116; error=";
    EXPECT_EQ(records[0].text.rfind(expected, 0), 0u) << records[0].text;
    // The text must be longer than the prefix, because the system's reason is appended.
    EXPECT_GT(records[0].text.size(), expected.size()); // the system's reason follows
}

TEST(KeyTarget, TheHostsFocusedControlElseItsTopLevelWindow) {
    TestWindows windows;
    Win32Input input;
    // The host must be the foreground window for the SetFocus calls below to take effect.
    ShowWindow(windows.host, SW_SHOW);
    ASSERT_TRUE(SetForegroundWindow(windows.host));
    const auto target = [&] {
        return input.key_target(handle(windows.parent), handle(windows.editor));
    };

    SetFocus(windows.control);
    // Focus on one of the host's controls is returned as it is.
    EXPECT_EQ(target(), handle(windows.control));
    SetFocus(windows.editor);
    // Focus on the editor itself gives the host window instead.
    EXPECT_EQ(target(), handle(windows.host));
    SetFocus(windows.parent);
    EXPECT_EQ(target(), handle(windows.parent));

    ShowWindow(windows.other, SW_SHOW);
    ASSERT_TRUE(SetForegroundWindow(windows.other));
    SetFocus(windows.other);
    // Once another window is foreground and focused, the host window is returned.
    EXPECT_EQ(target(), handle(windows.host));
}
