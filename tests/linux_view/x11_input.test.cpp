// X11 input services against a real X server: pointer, key events to the host, the key target
// and the cursor lock, with xdotool acting as the user.
#include "platform/linux/x11_input.h"

#include "tests/linux_view/xvfb_fixture.h"

#include <memory>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

// Passed to posix_spawnp so that xdotool inherits the DISPLAY set by the fixture's server start,
// and so acts on the private Xvfb.
extern char** environ;

namespace nivora::platform {
namespace {

using namespace std::chrono_literals;

// Adds an X11Input under test to the Xvfb fixture, with helpers that create an editor view inside
// the host window, create a second top-level window and change the X focus. Each helper that
// touches the server syncs before returning, so the next query sees its effect.
class X11InputTest : public test::XvfbFixture {
  protected:
    // Runs xdotool; skips the test when it is not installed.
    void xdotool(std::vector<std::string> arguments) {
        // The argument vector points into the by-value arguments, which live until the spawn and
        // the wait are over; the trailing null ends it, as exec requires.
        std::vector<char*> argv = {const_cast<char*>("xdotool")};
        for (auto& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        if (posix_spawnp(&pid, "xdotool", nullptr, nullptr, argv.data(), environ) != 0) {
            GTEST_SKIP() << "xdotool is not installed";
        }
        int status = 0;
        // Waiting for the exit makes the pointer or key action complete before the test looks at
        // its effect; an abnormal or nonzero exit fails the test.
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    // Places the view at the host window's origin, 400 by 300, with a body that fills it, then
    // pumps GTK for 300 ms before returning. On failure it records the backend's error and returns
    // null, which every caller asserts against.
    std::unique_ptr<WebView> editor() {
        WebViewConfig config;
        config.parent_window = host_window_;
        config.bounds = {0, 0, 400, 300};
        config.html = "<body style='margin:0;height:100vh'></body>";
        config.custom_protocol = "spectrum";
        auto created = backend_.create(std::move(config));
        EXPECT_TRUE(created) << created.error();
        if (!created) return nullptr;
        pump_for(300ms);
        return std::move(created.value());
    }

    // At x 700, this 100 by 100 child of the root lies right of the 640-pixel-wide host window, so
    // it stands for another application's window.
    Window top_level_window() {
        const Window window = XCreateSimpleWindow(host_display_, DefaultRootWindow(host_display_),
                                                  700, 0, 100, 100, 0, 0, 0);
        XMapWindow(host_display_, window);
        XSync(host_display_, False);
        return window;
    }

    void focus(Window window) {
        XSetInputFocus(host_display_, window, RevertToParent, CurrentTime);
        XSync(host_display_, False);
    }

    X11Input input_;
};

// The host window sits at (0, 0), so a child placed at (40, 30) must report that same point as its
// screen origin.
TEST_F(X11InputTest, MovesThePointerAndFindsWindowsOnTheScreen) {
    ASSERT_TRUE(input_.move_pointer({300, 200}));
    auto position = input_.pointer_position();
    ASSERT_TRUE(position) << position.error();
    EXPECT_EQ(position.value(), (ScreenPoint{300, 200}));

    const Window inner = XCreateSimpleWindow(host_display_, host_window_, 40, 30, 50, 50, 0, 0, 0);
    XMapWindow(host_display_, inner);
    XSync(host_display_, False);
    auto origin = input_.window_origin(inner);
    ASSERT_TRUE(origin) << origin.error();
    EXPECT_EQ(origin.value(), (ScreenPoint{40, 30}));

    // A window that does not exist fails cleanly (GDK would end the process on a stray error).
    EXPECT_FALSE(input_.window_origin(0x7ffffff));
}

TEST_F(X11InputTest, PostedKeysArriveAsKeyEventsOfTheSamePhysicalKey) {
    // Selecting key events on the test's own connection lets it see what post_key sends to the
    // host window.
    XSelectInput(host_display_, host_window_, KeyPressMask | KeyReleaseMask);
    XSync(host_display_, False);

    ForwardedKey space;
    space.code = "Space";
    space.virtual_key = 32;
    ASSERT_TRUE(input_.post_key(host_window_, space));
    // The same key is posted again as a release with alt held, which must show up as Mod1Mask in
    // the event state; the press carried no modifier, so its state is 0.
    space.down = false;
    space.alt = true;
    ASSERT_TRUE(input_.post_key(host_window_, space));

    std::vector<XKeyEvent> seen;
    // Each pump drains all pending events, keeping only key events, until exactly two have
    // arrived.
    ASSERT_TRUE(pump_until([&] {
        while (XPending(host_display_) > 0) {
            XEvent event;
            XNextEvent(host_display_, &event);
            if (event.type == KeyPress || event.type == KeyRelease) seen.push_back(event.xkey);
        }
        return seen.size() == 2;
    }));
    EXPECT_EQ(seen[0].type, KeyPress);
    EXPECT_EQ(seen[0].keycode, 65u);
    EXPECT_EQ(seen[0].state, 0u);
    EXPECT_EQ(seen[0].window, host_window_);
    EXPECT_EQ(seen[1].type, KeyRelease);
    EXPECT_EQ(seen[1].state, static_cast<unsigned>(Mod1Mask));

    // A code with no key behind it makes post_key fail.
    ForwardedKey unknown;
    unknown.code = "Fn";
    EXPECT_FALSE(input_.post_key(host_window_, unknown));
}

TEST_F(X11InputTest, KeysGoToTheHostsFocusedWindowButNeverToTheEditor) {
    auto view = editor();
    ASSERT_TRUE(view);
    const Window editor_window = view->native_window();
    const Window inner = XCreateSimpleWindow(host_display_, host_window_, 500, 0, 50, 50, 0, 0, 0);
    XMapWindow(host_display_, inner);
    const Window other_application = top_level_window();

    struct Case {
        const char* name;
        Window focused;
        Window expected;
    };
    // Only a window of the host other than the editor receives keys itself. Focus on the editor,
    // on another application or on no window sends them to the host's top-level window.
    const Case cases[] = {
        {"the editor", editor_window, host_window_},
        {"a window of the host", inner, inner},
        {"the host's top-level window", host_window_, host_window_},
        {"another application", other_application, host_window_},
        {"no window (pointer root)", PointerRoot, host_window_},
    };
    for (const auto& c : cases) {
        focus(c.focused);
        EXPECT_EQ(input_.key_target(host_window_, editor_window), c.expected) << c.name;
    }
}

// The button is held before the lock starts, as in a drag on a control. xdotool then moves the
// device by (7, -4), which must come back as lock moves while the pointer stays at (100, 100).
TEST_F(X11InputTest, CursorLockTurnsDeviceMovementIntoMovesHoldsThePointerAndEndsOnRelease) {
    auto view = editor();
    ASSERT_TRUE(view);
    ASSERT_TRUE(input_.move_pointer({100, 100}));
    xdotool({"mousedown", "1"}); // the drag begins on a knob
    pump_for(100ms);

    int wakes = 0;
    auto started = input_.start_cursor_lock(view->native_window(), [&] { ++wakes; });
    ASSERT_TRUE(started) << started.error();
    input_.set_pointer_hidden(true);
    EXPECT_TRUE(input_.cursor_lock_active());

    xdotool({"mousemove_relative", "--", "7", "-4"});
    std::int32_t dx = 0, dy = 0;
    std::vector<CursorLockEvent> events;
    // Moves may arrive split across several batches, so they are summed until they reach the full
    // offset.
    EXPECT_TRUE(pump_until([&] {
        for (const auto& event : input_.take_cursor_lock_events()) {
            if (const auto* move = std::get_if<CursorLockMove>(&event)) {
                dx += move->dx;
                dy += move->dy;
            }
            events.push_back(event);
        }
        return dx == 7 && dy == -4;
    })) << dx
        << "," << dy;
    EXPECT_GT(wakes, 0);
    // The pointer stays where the drag began.
    EXPECT_EQ(input_.pointer_position().value(), (ScreenPoint{100, 100}));

    xdotool({"mouseup", "1"});
    std::size_t ends = 0;
    // After the first end event, another 100 ms of pumping gives any second end event time to
    // arrive, so the count shows that the release ends the lock exactly once.
    pump_until([&] {
        for (const auto& event : input_.take_cursor_lock_events()) {
            ends += std::holds_alternative<CursorLockEnd>(event) ? 1 : 0;
        }
        return ends > 0;
    });
    pump_for(100ms);
    for (const auto& event : input_.take_cursor_lock_events()) {
        ends += std::holds_alternative<CursorLockEnd>(event) ? 1 : 0;
    }
    EXPECT_EQ(ends, 1u) << "the release ends the lock, once";

    input_.stop_cursor_lock();
    EXPECT_FALSE(input_.cursor_lock_active());
    EXPECT_EQ(input_.pointer_position().value(), (ScreenPoint{100, 100}));
}

TEST_F(X11InputTest, CursorLockEndsWhenTheEditorLosesTheFocus) {
    auto view = editor();
    ASSERT_TRUE(view);
    const Window other_application = top_level_window();
    // The view takes focus first, so moving focus to the other top-level window is a focus loss
    // that the lock must answer with an end event.
    view->focus();
    pump_for(100ms);

    ASSERT_TRUE(input_.start_cursor_lock(view->native_window(), [] {}));
    focus(other_application);
    bool ended = false;
    EXPECT_TRUE(pump_until([&] {
        for (const auto& event : input_.take_cursor_lock_events()) {
            ended = ended || std::holds_alternative<CursorLockEnd>(event);
        }
        return ended;
    }));
    input_.stop_cursor_lock();
}

} // namespace
} // namespace nivora::platform
