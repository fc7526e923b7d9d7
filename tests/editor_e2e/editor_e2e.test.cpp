// The editor as a user meets it: the built plug-in opens its editor in a host's X11 window on a
// private Xvfb, the document comes up and asks for its state, a knob dragged with the mouse
// reaches the host as gesture and value events, and opening and closing the editor again and
// again leaves nothing behind.
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

// Xlib after everything else: its macros (None, Bool, Status) clash with C++ names.
#include "tests/editor_e2e/child_command.h"
#include "tests/editor_e2e/editor_session.h"
#include "tests/editor_e2e/screenshot.h"
#include "tests/linux_view/process_probe.h"
#include "tests/linux_view/xvfb_server.h"

namespace nivora::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path artifacts = NIVORA_E2E_ARTIFACTS;

// The Mix knob's dial in the editor at display scale 1 and scale factor 1 (the host window is
// at the screen's origin).
constexpr int mix_knob_x = 866;
constexpr int mix_knob_y = 288;

std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

class EditorEndToEnd : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        static bool started = false;
        if (started) return;
        started = true;
        // GTK must not reach the session's D-Bus services, nor start daemons that outlive us.
        setenv("NO_AT_BRIDGE", "1", 1);
        setenv("GSETTINGS_BACKEND", "memory", 1);
        setenv("GIO_USE_VFS", "local", 1);
        setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
        // The tick's debug lines tell when the document asked for its state.
        setenv("NIVORA_LOG", "warn,vesk_plugin::shell::main_thread=debug", 1);
        setenv("NIVORA_LOG_STYLE", "never", 1);
        // Presets and per-user data in a fresh place, never the user's own.
        std::string pattern = (fs::temp_directory_path() / "nivora-e2e-XXXXXX").string();
        const fs::path home = ::mkdtemp(pattern.data());
        setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
        // The plug-in logs to stderr; keep it in a file the test reads.
        fs::create_directories(artifacts);
        log_path_ = artifacts / ("plugin-" + std::to_string(::getpid()) + ".log");
        const int log = ::open(log_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (log >= 0) {
            ::dup2(log, STDERR_FILENO);
            ::close(log);
        }
        // Stopped when the process exits: GTK keeps its connection until then.
        static XvfbServer server;
        if (!server.start(skip_reason_)) return;
        library_ = new testing::PluginLibrary();
    }

    void SetUp() override {
        if (!skip_reason_.empty()) GTEST_SKIP() << skip_reason_;
        session_ = std::make_unique<EditorSession>(library_->factory());
        ASSERT_TRUE(session_->ok());
    }

    // Opens the editor and waits for the document to ask for its state; skips when this machine
    // cannot show the editor at all.
    void open_and_wait_for_document() {
        const std::size_t requests_before = count_of(log_text(), "editor requested full state");
        const std::string failure = session_->open();
        if (failure == "create failed") GTEST_SKIP() << "GTK or WebKitGTK 4.1 is not available";
        ASSERT_EQ(failure, "");
        ASSERT_TRUE(session_->pump_until([&] {
            return count_of(log_text(), "editor requested full state") > requests_before;
        })) << "the document never sent RequestState";
    }

    static std::string log_text() {
        std::fflush(stderr);
        std::ifstream file(log_path_);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    // Runs xdotool with `arguments` while the host keeps pumping.
    void xdotool(const std::vector<std::string>& arguments) {
        std::vector<std::string> argv{"xdotool"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        const pid_t pid = start_command(argv);
        ASSERT_GT(pid, 0);
        std::optional<int> status;
        ASSERT_TRUE(session_->pump_until([&] { return (status = command_finished(pid)).has_value(); }));
        ASSERT_EQ(*status, 0);
    }

    static inline std::string skip_reason_;
    static inline fs::path log_path_;
    static inline testing::PluginLibrary* library_ = nullptr; // lives as long as the process
    std::unique_ptr<EditorSession> session_;
};

TEST_F(EditorEndToEnd, TheEditorRendersAndAMixKnobDragReachesTheHost) {
    open_and_wait_for_document();
    // The first frames after the state arrived may take a while on a busy machine.
    ScreenshotInfo shot;
    session_->pump_until(
        [&] {
            session_->pump_for(500ms);
            shot = take_screenshot(session_->display(), session_->host_window(),
                                   artifacts / "editor.png");
            return !shot.taken || shot.distinct_colours > 50;
        },
        30s);
    ASSERT_TRUE(shot.taken) << shot.error;
    ASSERT_GT(shot.distinct_colours, 50u) << "the editor window looks blank";

    if (!find_program("xdotool")) GTEST_SKIP() << "xdotool is not installed";
    (void)session_->flush();
    const double before = session_->value(0);
    const std::string x = std::to_string(mix_knob_x), y = std::to_string(mix_knob_y);
    xdotool({"mousemove", x, y, "sleep", "0.3", "mousedown", "1"});
    // The gesture's begin and the cursor lock arrive in the same tick; move only once it is on.
    const int requests = session_->flush_requests();
    ASSERT_TRUE(session_->pump_until([&] { return session_->flush_requests() > requests; }))
        << "the press never began a gesture";
    session_->pump_for(300ms);
    for (int step = 0; step < 8; ++step) {
        xdotool({"mousemove_relative", "--", "0", "-5", "sleep", "0.05"});
    }
    xdotool({"sleep", "0.2", "mouseup", "1"});

    std::vector<std::string> events;
    session_->pump_until([&] {
        for (std::string& event : session_->flush())
            events.push_back(std::move(event));
        return !events.empty() && events.back() == "end 0";
    });
    ASSERT_GE(events.size(), 3u) << ::testing::PrintToString(events);
    EXPECT_EQ(events.front(), "begin 0");
    EXPECT_EQ(events.back(), "end 0");
    for (std::size_t i = 1; i + 1 < events.size(); ++i) {
        EXPECT_THAT(events[i], ::testing::StartsWith("value 0 "));
    }
    EXPECT_GT(session_->value(0), before) << "dragging up turns the knob up";

    // The cursor lock held the pointer and put it back where the drag began.
    Window root = 0, child = 0;
    int root_x = 0, root_y = 0, window_x = 0, window_y = 0;
    unsigned int mask = 0;
    ASSERT_TRUE(XQueryPointer(session_->display(), DefaultRootWindow(session_->display()), &root,
                              &child, &root_x, &root_y, &window_x, &window_y, &mask));
    EXPECT_EQ(root_x, mix_knob_x);
    EXPECT_EQ(root_y, mix_knob_y);
}

TEST_F(EditorEndToEnd, ASpaceBarPressOverTheEditorReachesTheHostWindow) {
    open_and_wait_for_document();
    if (!find_program("xdotool")) GTEST_SKIP() << "xdotool is not installed";
    // A click on an empty part of the footer gives the editor the focus.
    xdotool({"mousemove", "500", "410", "click", "1", "sleep", "0.3", "key", "space"});
    EXPECT_TRUE(session_->pump_until([&] { return session_->host_key_presses() > 0; }, 10s))
        << "no key event reached the host window";
}

TEST_F(EditorEndToEnd, OpeningAndClosingTenTimesLeavesNothingBehind) {
    // The first editor starts GTK, WebKit's shared processes and their threads for good.
    open_and_wait_for_document();
    session_->close();
    session_->pump_for(500ms);
    const std::size_t descriptors = per_view_descriptor_count();
    const std::size_t threads = thread_count();
    const std::size_t children = descendant_processes().size();

    for (int round = 0; round < 10; ++round) {
        open_and_wait_for_document();
        session_->close();
        session_->pump_for(200ms);
    }
    session_->pump_for(1000ms);
    // A few for WebKit's lazily opened helpers; a leak per editor would be ten or more.
    EXPECT_LE(per_view_descriptor_count(), descriptors + 4);
    EXPECT_LE(thread_count(), threads + 4);
    EXPECT_LE(descendant_processes().size(), children);
}

} // namespace
} // namespace nivora::test
