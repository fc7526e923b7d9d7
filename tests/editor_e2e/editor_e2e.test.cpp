// The editor as a user meets it: the built plug-in opens its editor in a host's X11 window on a
// private Xvfb, the document comes up and asks for its state, a knob dragged or turned with the
// mouse reaches the host, the preset arrows step through the preset folder, keys go to the host
// unless a text entry has them, and opening and closing the editor again and again, or quitting
// the host with it open, leaves nothing behind.
#include "product/params/param_table.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sstream>
#include <thread>
#include <unistd.h>
#include <utility>

// Xlib after everything else: its macros (None, Bool, Status) clash with C++ names.
#include "tests/editor_e2e/child_command.h"
#include "tests/editor_e2e/editor_session.h"
#include "tests/editor_e2e/screenshot.h"
#include "tests/linux_view/process_probe.h"
#include "tests/linux_view/xvfb_server.h"
#include "tests/preset_file_bytes.h"

namespace nivora::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path artifacts = NIVORA_E2E_ARTIFACTS;

// Places in the editor at display scale 1 and scale factor 1 (the host window is at the
// screen's origin).
constexpr int mix_knob_x = 866;
constexpr int mix_knob_y = 288;
constexpr int tone_knob_x = 163;
constexpr int tone_knob_y = 288;
constexpr int next_preset_x = 611;
constexpr int next_preset_y = 23;

constexpr clap_id mix_id = product::param_id::mix;
constexpr clap_id tone_id = product::param_id::tone;
constexpr clap_id rate_id = product::param_id::rate;

// Set in the environment of a copy of this test program that opens the editor and quits with
// it open; names the file it reports its WebKit processes in.
constexpr const char* quitting_host_report = "NIVORA_E2E_QUITTING_HOST_REPORT";

void write_file(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

std::size_t resident_bytes() {
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// Alive and not yet a zombie (an orphan's zombie may wait for a reaper that never comes).
bool process_running(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(file, line)) return false;
    const auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z' &&
           line[close + 2] != 'X';
}

// The toolkit libraries mapped into this process: GTK must never load in a host (GTK 2 and
// GTK 4 hosts abort beside GTK 3), nor WebKit or libsoup.
std::vector<std::string> toolkit_libraries_mapped() {
    std::ifstream maps("/proc/self/maps");
    std::vector<std::string> found;
    for (std::string line; std::getline(maps, line);) {
        for (const char* library :
             {"libgtk", "libgdk", "libwebkit", "libjavascriptcore", "libsoup"})
            if (line.find(library) != std::string::npos) found.push_back(line);
    }
    return found;
}

std::optional<pid_t> editor_process() {
    for (const ChildProcess& child : descendant_processes())
        if (child.name == "nivora-editor") return child.pid;
    return std::nullopt;
}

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
        setenv("NIVORA_LOG", "warn,vesk_plugin::shell::main_thread=debug,vesk_plugin::shell::gui=debug", 1);
        setenv("NIVORA_LOG_STYLE", "never", 1);
        // Presets and per-user data in a fresh place, never the user's own.
        std::string pattern = (fs::temp_directory_path() / "nivora-e2e-XXXXXX").string();
        const fs::path home = ::mkdtemp(pattern.data());
        setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
        setenv("PROGRAMDATA", (home / "programdata").c_str(), 1);
        const fs::path presets = home / "programdata" / "Vesk Audio" / "Nivora" / "Presets";
        write_file(presets / "First.nvr", testing::preset_with(0.25, 2.0));
        write_file(presets / "Second.nvr", testing::preset_with(0.75, 7.0));
        // A Factory folder of the user's own, empty: no factory bank between the two.
        fs::create_directories(presets / "Factory");
        // The plug-in logs to stderr; keep it in a file the test reads.
        fs::create_directories(artifacts);
        log_path_ = artifacts / ("plugin-" + std::to_string(::getpid()) + ".log");
        const int log = ::open(log_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (log >= 0) {
            ::dup2(log, STDERR_FILENO);
            ::close(log);
        }
        // Stopped when the process exits: GTK keeps its connection until then. The quitting
        // host uses its parent's server, so that all it leaves behind is WebKit's.
        static XvfbServer server;
        if (std::getenv(quitting_host_report) == nullptr && !server.start(skip_reason_)) return;
        library_ = new testing::PluginLibrary();
    }

    void SetUp() override {
        if (!skip_reason_.empty()) GTEST_SKIP() << skip_reason_;
        session_ = std::make_unique<EditorSession>(library_->factory());
        ASSERT_TRUE(session_->ok());
        if (const char* report = std::getenv(quitting_host_report))
            quit_with_the_editor_open(report);
    }

    // The quitting host's part: open the editor, write down WebKit's processes ("skip" when
    // there is no editor here) and end the process at once, as a crashing or killed host would.
    void quit_with_the_editor_open(const fs::path& report) {
        std::ofstream out(report);
        const std::string failure = session_->open();
        if (failure == "create failed") out << "skip\n";
        if (failure.empty()) {
            session_->pump_for(2000ms);
            for (const ChildProcess& child : descendant_processes())
                if (child.name.starts_with("WebKit") || child.name == "nivora-editor")
                    out << child.pid << '\n';
        }
        out << (failure.empty() || failure == "create failed" ? "done" : "failed") << '\n';
        out.close();
        // Killed, as a crashing or killed host ends: nothing of ours runs on the way out.
        ::kill(::getpid(), SIGKILL);
    }

    // The X keyboard focus is on a window inside the host's window (the editor's), not on the
    // host's window itself.
    bool focus_inside_editor() {
        Display* display = session_->display();
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(display, &focus, &revert);
        for (Window window = focus; window != 0 && window != PointerRoot;) {
            Window root = 0, parent = 0;
            Window* children = nullptr;
            unsigned count = 0;
            if (!XQueryTree(display, window, &root, &parent, &children, &count)) return false;
            if (children != nullptr) XFree(children);
            if (parent == session_->host_window()) return true;
            if (parent == root) return false;
            window = parent;
        }
        return false;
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
        ASSERT_TRUE(
            session_->pump_until([&] { return (status = command_finished(pid)).has_value(); }));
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
    // Counted before the press: the host keeps pumping while xdotool runs, so the gesture may
    // begin before the command returns.
    const int requests = session_->flush_requests();
    xdotool({"mousemove", x, y, "sleep", "0.3", "mousedown", "1"});
    // The gesture's begin and the cursor lock arrive in the same tick; move only once it is on.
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

TEST_F(EditorEndToEnd, TheMouseWheelOverToneTurnsIt) {
    open_and_wait_for_document();
    if (!find_program("xdotool")) GTEST_SKIP() << "xdotool is not installed";
    const double before = session_->value(tone_id);
    xdotool({"mousemove", std::to_string(tone_knob_x), std::to_string(tone_knob_y), "sleep", "0.2",
             "click", "5"});
    EXPECT_TRUE(session_->pump_until([&] { return session_->value(tone_id) != before; }, 10s))
        << "Tone stayed at " << before;
    EXPECT_LT(session_->value(tone_id), before) << "turning the wheel down turns the knob down";
}

TEST_F(EditorEndToEnd, TheNextPresetArrowStepsThroughThePresetFolder) {
    open_and_wait_for_document();
    if (!find_program("xdotool")) GTEST_SKIP() << "xdotool is not installed";
    const std::vector<std::string> click{"mousemove",
                                         std::to_string(next_preset_x),
                                         std::to_string(next_preset_y),
                                         "sleep",
                                         "0.2",
                                         "click",
                                         "1"};
    xdotool(click);
    ASSERT_TRUE(session_->pump_until([&] { return session_->value(mix_id) == 0.25; }, 10s))
        << "the first preset never loaded; Mix is " << session_->value(mix_id);
    EXPECT_EQ(session_->value(rate_id), 2.0);
    xdotool(click);
    ASSERT_TRUE(session_->pump_until([&] { return session_->value(mix_id) == 0.75; }, 10s))
        << "the second preset never loaded; Mix is " << session_->value(mix_id);
    EXPECT_EQ(session_->value(rate_id), 7.0);
}

TEST_F(EditorEndToEnd, ATextEntryKeepsItsKeysFromTheHost) {
    open_and_wait_for_document();
    if (!find_program("xdotool")) GTEST_SKIP() << "xdotool is not installed";
    const std::size_t captures_before = count_of(log_text(), "editor keyboard capture on");
    // Ctrl and a click on Tone's column opens its value entry with the focus in it.
    xdotool({"mousemove", std::to_string(tone_knob_x), std::to_string(tone_knob_y), "keydown",
             "ctrl", "click", "1", "keyup", "ctrl", "sleep", "0.3"});
    // The editor process takes the keyboard focus on the click; on a busy machine that can come
    // after xdotool returned, and a key typed before it would go to the host's window.
    ASSERT_TRUE(session_->pump_until([&] { return focus_inside_editor(); }, 10s))
        << "the editor never took the keyboard focus";
    session_->pump_for(300ms);
    // The entry has the focus once the document says so; keys before that are the host's.
    ASSERT_TRUE(session_->pump_until([&] {
        return count_of(log_text(), "editor keyboard capture on") > captures_before;
    }, 10s)) << "the value entry never took the keyboard";
    const int presses = session_->host_key_presses();
    xdotool({"key", "space", "key", "5", "key", "0", "key", "Return"});
    // The typed value arriving shows the keys went to the entry.
    EXPECT_TRUE(session_->pump_until([&] { return session_->value(tone_id) == 0.5; }, 10s))
        << "Tone is " << session_->value(tone_id);
    session_->pump_for(500ms);
    EXPECT_EQ(session_->host_key_presses(), presses);
}

TEST_F(EditorEndToEnd, TheViewFollowsTheHostWindowsSize) {
    open_and_wait_for_document();
    Display* display = session_->display();
    // The host resizes its window without a set_size, as some do for their own frames.
    XResizeWindow(display, session_->host_window(), 700, 300);
    XFlush(display);
    const auto view_size = [&] {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0, width = 0, height = 0, border = 0, depth = 0;
        int x = 0, y = 0;
        std::pair<unsigned, unsigned> size{0, 0};
        if (XQueryTree(display, session_->host_window(), &root, &parent, &children, &count) &&
            count > 0 &&
            XGetGeometry(display, children[0], &root, &x, &y, &width, &height, &border, &depth)) {
            size = {width, height};
        }
        if (children != nullptr) XFree(children);
        return size;
    };
    EXPECT_TRUE(session_->pump_until(
        [&] {
            return view_size() == std::pair<unsigned, unsigned>{700, 300};
        },
        10s))
        << "the view is " << view_size().first << "x" << view_size().second;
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
    const std::size_t resident = resident_bytes();

    for (int round = 0; round < 10; ++round) {
        open_and_wait_for_document();
        if (round == 0) {
            EXPECT_TRUE(editor_process().has_value());
            EXPECT_EQ(toolkit_libraries_mapped(), std::vector<std::string>{});
        }
        session_->close();
        session_->pump_for(200ms);
    }
    EXPECT_FALSE(editor_process().has_value()) << "the editor process outlived its editor";
    EXPECT_EQ(toolkit_libraries_mapped(), std::vector<std::string>{});
    session_->pump_for(1000ms);
    // A few for WebKit's lazily opened helpers; a leak per editor would be ten or more.
    EXPECT_LE(per_view_descriptor_count(), descriptors + 4);
    EXPECT_LE(thread_count(), threads + 4);
    EXPECT_LE(descendant_processes().size(), children);
    // Each editor's document, view and JavaScript context is several megabytes: ten kept
    // would pass this bound.
    EXPECT_LE(resident_bytes(), resident + (16u << 20))
        << "resident memory grew from " << (resident >> 20) << " MiB to "
        << (resident_bytes() >> 20) << " MiB";
}

TEST_F(EditorEndToEnd, AnEditorProcessThatDiesIsNoticedAndTheNextEditorStartsAfresh) {
    open_and_wait_for_document();
    const auto editor = editor_process();
    ASSERT_TRUE(editor.has_value());
    ASSERT_EQ(::kill(*editor, SIGKILL), 0);
    ASSERT_TRUE(session_->pump_until([&] {
        return log_text().find("Editor closed: the editor process ended unexpectedly") !=
               std::string::npos;
    })) << "the instance never noticed";
    EXPECT_EQ(count_of(log_text(), "Editor closed:"), 1u);
    EXPECT_FALSE(process_running(*editor));

    // The host closes the empty window and opens the editor again: a new process shows it.
    session_->close();
    open_and_wait_for_document();
    const auto fresh = editor_process();
    ASSERT_TRUE(fresh.has_value());
    EXPECT_NE(*fresh, *editor);
}

TEST_F(EditorEndToEnd, NoWebKitProcessOutlivesAHostThatQuitsWithTheEditorOpen) {
    char self[4096] = {};
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
    const fs::path report = artifacts / ("quitting-host-" + std::to_string(::getpid()) + ".txt");
    fs::remove(report);
    ::setenv(quitting_host_report, report.c_str(), 1);
    const pid_t host = start_command(
        {self,
         "--gtest_filter=EditorEndToEnd.NoWebKitProcessOutlivesAHostThatQuitsWithTheEditorOpen"});
    ::unsetenv(quitting_host_report);
    ASSERT_GT(host, 0);
    std::optional<int> status;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!(status = command_finished(host)) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(status.has_value()) << "the quitting host never ended";

    std::ifstream in(report);
    std::vector<pid_t> left;
    std::string last;
    for (std::string line; std::getline(in, line); last = line) {
        if (line == "skip") GTEST_SKIP() << "GTK or WebKitGTK 4.1 is not available";
        if (line != "done" && line != "failed") left.push_back(static_cast<pid_t>(std::stol(line)));
    }
    ASSERT_EQ(last, "done") << "the quitting host could not open its editor";
    ASSERT_GE(left.size(), 2u) << "the quitting host saw no editor or WebKit process";
    const auto gone_by = std::chrono::steady_clock::now() + 15s;
    while (std::chrono::steady_clock::now() < gone_by) {
        std::erase_if(left, [](pid_t pid) { return !process_running(pid); });
        if (left.empty()) break;
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_TRUE(left.empty()) << left.size() << " editor or WebKit processes outlived their host";
}

} // namespace
} // namespace nivora::test
