// The editor program as the plug-in runs it: started with one end of a socket pair, talking
// the editor protocol, showing its web view inside a window of ours on a private Xvfb, and
// ending with every process of its own when the channel ends.
#include "tests/editor_process/editor_program.h"
#include "tests/linux_view/xvfb_fixture.h"

#include <chrono>
#include <cmath>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Xlib after everything else: its macros (None, Bool, Status) clash with C++ names.
#include <X11/Xlib.h>

// Runs the built editor program through EditorProgram against the fixture's Xvfb and host window,
// checking the protocol from the host's side: handshake and pings, views built in host_window_,
// failures, navigation, scaling, spectrum frames, dialogs, menus and shutdown. Most tests call
// start_program first and then open_view when they need a running document. They read replies with
// receive, which skips and counts other message types, so skipped can count messages no test
// waited for. The EditorProgramStart tests use no fixture, so they run without its Xvfb. The
// dialog and menu tests drive the windows with xdotool and are skipped when it cannot be run or
// fails.
extern char** environ;

namespace nivora::test {
namespace {

using namespace std::chrono_literals;
namespace protocol = platform::editor_protocol;

// A fetch of the spectrum route whose answer comes back as a document message "spectrum:...".
constexpr const char* fetch_spectrum = "fetch('spectrum://localhost/fetch').then(r => r.text())"
                                       ".then(t => window.ipc.postMessage('spectrum:' + t))";

// False when the program was not reaped in time (empty status) or ended by a signal instead of
// exiting.
bool exited_with(const std::optional<int>& status, int code) {
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == code;
}

class EditorProcessTest : public XvfbFixture {
  protected:
    // program_ goes first, so its destructor closes the channel and reaps or kills the program's
    // process group while the fixture's X server is still up.
    void TearDown() override {
        program_.reset();
        XvfbFixture::TearDown();
    }

    // A started program past its handshake in program_; false when it did not get that far.
    bool start_program() {
        program_ = EditorProgram::start();
        return program_ != nullptr && program_->handshake();
    }

    // Every view asks for 400x300 inside host_window_, with the custom scheme "spectrum" that
    // fetch_spectrum uses and a web data folder under the test home; callers change fields such as
    // parent afterwards.
    protocol::CreateView create_view(std::vector<std::string> init_scripts = {}) const {
        protocol::CreateView message;
        message.parent = host_window_;
        message.width = 400;
        message.height = 300;
        message.html = "<body style='background:#345'>editor</body>";
        message.init_scripts = std::move(init_scripts);
        message.custom_protocol = "spectrum";
        message.data_folder = NIVORA_TEST_HOME "/editor-process-webview";
        return message;
    }

    // The view's window, once the program built it in our window and its document is running.
    std::optional<std::uint64_t> open_view(EditorProgram& program) {
        // The init script posts 'ready' once the document runs, so the second receive tells a
        // running page from a merely built window; ParentSize and other messages in between are
        // skipped.
        program.send(create_view({"window.ipc.postMessage('ready')"}));
        const auto created = program.receive<protocol::ViewCreated>();
        if (!created) return std::nullopt;
        const auto ready = program.receive<protocol::DocumentMessage>();
        if (!ready || ready->text != "ready") return std::nullopt;
        return created->window;
    }

    // False for a window that is elsewhere or gone.
    bool is_inside_host_window(Window window) {
        // A window that is gone is an X error, which must not end the test.
        auto* previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        bool inside = false;
        // Walks up from window through XQueryTree's parent links, stopping at host_window_ or when
        // the parent is the root; a failed query, as for a window that is gone, ends the walk with
        // inside still false.
        for (Window at = window; at != 0 && !inside;) {
            inside = at == host_window_;
            Window root = 0, parent = 0, *children = nullptr;
            unsigned count = 0;
            if (!XQueryTree(host_display_, at, &root, &parent, &children, &count)) break;
            if (children != nullptr) XFree(children);
            at = parent == root ? 0 : parent;
        }
        // XSync before restoring the handler, so errors from the queries above are delivered to
        // the ignoring handler and not the previous one.
        XSync(host_display_, False);
        XSetErrorHandler(previous);
        return inside;
    }

    // Runs xdotool; false when it is missing or fails.
    static bool xdotool(const std::vector<std::string>& arguments) {
        // A missing xdotool gives false, either through posix_spawnp's error or through a nonzero
        // exit of the child.
        std::vector<char*> argv = {const_cast<char*>("xdotool")};
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        pid_t pid = -1;
        if (posix_spawnp(&pid, "xdotool", nullptr, nullptr, argv.data(), environ) != 0) {
            return false;
        }
        int status = -1;
        // Waits for xdotool to end; only exit status 0 counts as success.
        waitpid(pid, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    std::unique_ptr<EditorProgram> program_;
};

TEST_F(EditorProcessTest, HandshakeLeavesNoInheritedDescriptorAndAnswersPings) {
    // A descriptor of the host that is not close-on-exec, as a careless host would leave it.
    int leaked[2];
    // pipe() without O_CLOEXEC, opened before the start so the spawned program could inherit it.
    ASSERT_EQ(pipe(leaked), 0);
    struct stat leaked_pipe {};
    ASSERT_EQ(fstat(leaked[0], &leaked_pipe), 0);
    // /proc/<pid>/fd shows a pipe as "pipe:[inode]", so the inode recognises any copy of this pipe
    // in the program.
    const std::string leaked_target = "pipe:[" + std::to_string(leaked_pipe.st_ino) + "]";
    program_ = EditorProgram::start();
    // Closed right after the start: only a copy the program kept would still show up below.
    close(leaked[0]);
    close(leaked[1]);
    ASSERT_NE(program_, nullptr);
    ASSERT_TRUE(program_->handshake());

    // Checked after the handshake, once the program has gone through its own start-up.
    const std::string fd_folder = "/proc/" + std::to_string(program_->pid()) + "/fd";
    for (const auto& entry : std::filesystem::directory_iterator(fd_folder)) {
        std::error_code ignored;
        EXPECT_NE(std::filesystem::read_symlink(entry.path(), ignored).string(), leaked_target)
            << "inherited as " << entry.path();
    }

    // Two pings sent back to back must come back as two pongs, in order, each carrying its own
    // sequence.
    program_->send(protocol::Ping{7});
    program_->send(protocol::Ping{8});
    const auto first = program_->receive<protocol::Pong>();
    const auto second = program_->receive<protocol::Pong>();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->sequence, 7u);
    EXPECT_EQ(second->sequence, 8u);
}

TEST_F(EditorProcessTest, TheViewLivesInTheHostWindowAndReportsItsSize) {
    ASSERT_TRUE(start_program());
    EditorProgram& program = *program_;
    // Its own init script rather than open_view, because this test also waits for ParentSize
    // between ViewCreated and the document's message.
    program.send(create_view({"window.ipc.postMessage('x')"}));
    const auto created = program.receive<protocol::ViewCreated>();
    ASSERT_TRUE(created);
    EXPECT_NE(created->window, 0u);
    EXPECT_TRUE(is_inside_host_window(static_cast<Window>(created->window)));

    const auto size = program.receive<protocol::ParentSize>();
    ASSERT_TRUE(size);
    // ParentSize reports the host window, not the 400x300 asked for in CreateView; the resize of
    // host_window_ below shows it.
    EXPECT_EQ(size->width, 640u);
    EXPECT_EQ(size->height, 480u);
    const auto message = program.receive<protocol::DocumentMessage>();
    ASSERT_TRUE(message);
    EXPECT_EQ(message->text, "x");

    // The host's window changes: the program notices on its own.
    XResizeWindow(host_display_, host_window_, 500, 360);
    XSync(host_display_, False);
    // No message tells the program of the resize; it must report the new size by itself within 3s.
    const auto resized = program.receive<protocol::ParentSize>(3s);
    ASSERT_TRUE(resized);
    EXPECT_EQ(resized->width, 500u);
    EXPECT_EQ(resized->height, 360u);
}

TEST_F(EditorProcessTest, ASecondViewReplacesTheFirst) {
    ASSERT_TRUE(start_program());
    EditorProgram& program = *program_;
    const auto first = open_view(program);
    ASSERT_TRUE(first);
    const auto second = open_view(program);
    ASSERT_TRUE(second);
    // Each CreateView builds a new window, so the two ids differ.
    EXPECT_NE(*first, *second);
    // The first view's window is gone from ours.
    XSync(host_display_, False);
    // The first window must no longer sit under host_window_, whether it was destroyed or moved
    // elsewhere.
    EXPECT_FALSE(is_inside_host_window(static_cast<Window>(*first)));
    EXPECT_TRUE(is_inside_host_window(static_cast<Window>(*second)));
}

TEST_F(EditorProcessTest, AViewThatCannotBeBuiltIsReportedAndTheProgramGoesOn) {
    ASSERT_TRUE(start_program());
    EditorProgram& program = *program_;
    struct Case {
        const char* name;
        std::uint64_t parent;
    };
    // 0 stands for no window at all; 0x7ffffff0 is taken as an id that no window on this server
    // has.
    const Case cases[] = {
        {"no parent window", 0},
        {"a window that does not exist", 0x7ffffff0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        protocol::CreateView message = create_view();
        message.parent = c.parent;
        program.send(message);
        const auto failed = program.receive<protocol::ViewFailed>();
        ASSERT_TRUE(failed);
        EXPECT_FALSE(failed->reason.empty());
    }
    // receive counts what it passes over, so a ViewCreated sent before either ViewFailed would
    // show up here.
    EXPECT_EQ(program.skipped(protocol::Type::view_created), 0);
    // The program keeps serving after both failures.
    program.send(protocol::Ping{5});
    EXPECT_TRUE(program.receive<protocol::Pong>());
}

TEST_F(EditorProcessTest, ANavigationIsCancelledAndLeftToTheHost) {
    ASSERT_TRUE(start_program());
    EditorProgram& program = *program_;
    ASSERT_TRUE(open_view(program));
    // Assigning location.href starts a navigation, which the program reports to the host as
    // Navigation with the target uri.
    program.send(protocol::EvaluateScript{"location.href = 'https://example.invalid/manual'"});
    const auto navigation = program.receive<protocol::Navigation>();
    ASSERT_TRUE(navigation);
    EXPECT_EQ(navigation->uri, "https://example.invalid/manual");

    // The document is still ours and running.
    program.send(protocol::EvaluateScript{"window.ipc.postMessage('still here')"});
    const auto message = program.receive<protocol::DocumentMessage>();
    ASSERT_TRUE(message);
    EXPECT_EQ(message->text, "still here");
}

TEST_F(EditorProcessTest, ARasterizationScaleZoomsThePageAndNonsenseIsIgnored) {
    ASSERT_TRUE(start_program());
    EditorProgram& program = *program_;
    ASSERT_TRUE(open_view(program));
    // The view is 400 physical pixels wide; at scale 2 a CSS pixel covers two of them. (WebKit's
    // page zoom leaves devicePixelRatio at GDK's scale: the width is what shows it.)
    auto css_width = [&] {
        // innerWidth counts CSS pixels: the 400 physical pixels give 400 at scale 1 and 200 at
        // scale 2.
        program.send(protocol::EvaluateScript{"window.ipc.postMessage(String(window.innerWidth))"});
        const auto answer = program.receive<protocol::DocumentMessage>();
        return answer ? answer->text : std::string("(no answer)");
    };
    EXPECT_EQ(css_width(), "400");
    program.send(protocol::SetRasterizationScale{2.0});
    EXPECT_EQ(css_width(), "200");
    // Zero, negative, NaN and infinite scales each leave the scale at 2, so the width stays 200.
    for (double nonsense : {0.0, -1.0, std::nan(""), HUGE_VAL}) {
        program.send(protocol::SetRasterizationScale{nonsense});
        EXPECT_EQ(css_width(), "200") << nonsense;
    }
    // Going back to 1 shows the scale can still change after the ignored values.
    program.send(protocol::SetRasterizationScale{1.0});
    EXPECT_EQ(css_width(), "400");
}

TEST_F(EditorProcessTest, EachSpectrumFetchAsksForAFrameAndAFrameIsServedOnce) {
    ASSERT_TRUE(start_program());
    EditorProgram& program = *program_;
    ASSERT_TRUE(open_view(program));
    auto fetch = [&] {
        program.send(protocol::EvaluateScript{fetch_spectrum});
        const auto answer = program.receive<protocol::DocumentMessage>();
        return answer ? answer->text : std::string("(no answer)");
    };
    // Each fetch makes the program send WantSpectrumFrame, which receive skips while waiting for
    // the document's answer; the count starts from whatever open_view already passed over.
    const int asked_before = program.skipped(protocol::Type::want_spectrum_frame);

    // With no SpectrumFrame sent yet, the route answers with the text null.
    EXPECT_EQ(fetch(), "spectrum:null") << "nothing from the host yet";
    EXPECT_EQ(program.skipped(protocol::Type::want_spectrum_frame), asked_before + 1);

    // The newer frame replaces an unserved older one.
    program.send(protocol::SpectrumFrame{"[1]"});
    program.send(protocol::SpectrumFrame{"[2]"});
    // Of two frames sent before one fetch, only the later one, [2], is served.
    EXPECT_EQ(fetch(), "spectrum:[2]");
    EXPECT_EQ(fetch(), "spectrum:null") << "a frame is served once";
    // Three fetches give three requests for a frame, whether or not a frame was waiting.
    EXPECT_EQ(program.skipped(protocol::Type::want_spectrum_frame), asked_before + 3);
}

TEST_F(EditorProcessTest, ClosingTheChannelEndsTheProgramAndItsWebKitProcesses) {
    ASSERT_TRUE(start_program());
    EditorProgram& program = *program_;
    ASSERT_TRUE(open_view(program));
    bool webkit_running = false;
    // processes_of finds the program's children and members of its process group; a name starting
    // with WebKit marks a web engine process.
    for (const OtherProcess& other : processes_of(program.pid()))
        webkit_running = webkit_running || other.name.starts_with("WebKit");
    ASSERT_TRUE(webkit_running) << "the view runs in WebKit processes of the program's";

    // A document stuck in a loop: its web process would never notice the program going.
    program.send(protocol::EvaluateScript{"for (;;) {}"});
    // A pong to a ping sent after the script shows the script message was read; the sleep lets the
    // loop get going before the channel closes.
    program.send(protocol::Ping{1});
    ASSERT_TRUE(program.receive<protocol::Pong>());
    std::this_thread::sleep_for(100ms);
    program.close_channel();
    // Exit status 0 within 3s, and afterwards no live child or group member may remain, the busy
    // web process included.
    EXPECT_TRUE(exited_with(program.wait_exit(3s), 0));
    for (const OtherProcess& other : processes_of(program.pid()))
        ADD_FAILURE() << "left running: " << other.pid << " " << other.name;
}

// Whatever makes the channel untrustworthy ends the program at once, as a closed one does.
TEST_F(EditorProcessTest, TheProgramEndsWhenTheChannelCannotBeTrusted) {
    // Appends raw field bytes after an empty message, so the length prefix that finish wrote still
    // counts none of them.
    auto frame = [](std::uint16_t type, std::string fields) {
        ipc::MessageWriter writer(type);
        return writer.finish() + fields;
    };
    // Rewrites the first four bytes as the little-endian count of the bytes after them: a 10-byte
    // frame gets length 6.
    auto with_length = [](std::string bytes) {
        const auto length = static_cast<std::uint32_t>(bytes.size() - 4);
        for (int i = 0; i < 4; ++i)
            bytes[static_cast<std::size_t>(i)] = static_cast<char>((length >> (8 * i)) & 0xff);
        return bytes;
    };
    struct Case {
        const char* name;
        std::string bytes; // empty: the channel closes instead
    };
    // The length case is four 0xff bytes, the largest value a 32-bit prefix can hold.
    const Case cases[] = {
        {"channel closed", ""},
        {"unknown message type", frame(999, "")},
        {"a message only the program sends", protocol::encode(protocol::Pong{1})},
        {"a second Hello", protocol::encode(protocol::Hello{})},
        {"Ping cut short",
         with_length(frame(static_cast<std::uint16_t>(protocol::Type::ping), "ab"))},
        {"Ping with extra bytes", with_length(protocol::encode(protocol::Ping{1}) + "z")},
        {"a length above the limit", std::string("\xff\xff\xff\xff", 4)},
    };
    // Every case ends the program, so each needs a fresh one past its handshake; all must exit
    // with status 0, the same as for a plain close.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        program_ = EditorProgram::start();
        ASSERT_NE(program_, nullptr);
        ASSERT_TRUE(program_->handshake());
        if (c.bytes.empty()) {
            program_->close_channel();
        } else {
            program_->send_frame(c.bytes);
        }
        EXPECT_TRUE(exited_with(program_->wait_exit(3s), 0));
        // Reset before the next case, so the destructor finishes this program first.
        program_.reset();
    }
}

TEST_F(EditorProcessTest, ASaveDialogKeepsTheChannelServedAndRefusesASecond) {
    ASSERT_TRUE(start_program());
    EditorProgram& program = *program_;
    protocol::ShowSaveDialog first;
    first.request = 1;
    first.title = "Save Test Preset";
    first.start_folder = NIVORA_TEST_HOME;
    first.filter_name = "Presets";
    first.extension = "nvr";
    // The second dialog matches the first except for its request id, so only the id tells the
    // replies apart.
    protocol::ShowSaveDialog second = first;
    second.request = 2;
    program.send(first);
    program.send(second);

    // The second request is refused with failed while the first dialog stays open, and this
    // refusal is the first SaveDialogDone to arrive.
    const auto refused = program.receive<protocol::SaveDialogDone>();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->request, 2u);
    EXPECT_EQ(refused->outcome, static_cast<std::uint8_t>(protocol::SaveOutcome::failed));

    // The first dialog is open in its own loop, and messages are still answered.
    program.send(protocol::Ping{3});
    const auto pong = program.receive<protocol::Pong>();
    ASSERT_TRUE(pong);
    EXPECT_EQ(pong->sequence, 3u);

    // Finds the dialog by its title, focuses it and presses Escape, which must come back as
    // cancelled for request 1.
    if (!xdotool({"search", "--sync", "--name", "Save Test Preset", "windowfocus", "--sync", "key",
                  "Escape"})) {
        GTEST_SKIP() << "xdotool is not installed or found no dialog";
    }
    const auto cancelled = program.receive<protocol::SaveDialogDone>();
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(cancelled->request, 1u);
    EXPECT_EQ(cancelled->outcome, static_cast<std::uint8_t>(protocol::SaveOutcome::cancelled));
}

TEST_F(EditorProcessTest, AMenuChoiceComesBackWithItsRequest) {
    ASSERT_TRUE(start_program());
    EditorProgram& program = *program_;
    ASSERT_TRUE(open_view(program));
    protocol::ShowMenu menu;
    menu.request = 42;
    menu.x = 20;
    menu.y = 20;
    // Each item gives label, id, enabled flag and a last field left empty; Off is the disabled
    // one.
    menu.items = {{"Default", "default", true, {}},
                  {"Off", "off", false, {}},
                  {"Second", "second", true, {}}};
    program.send(menu);
    // The pong shows the program has read ShowMenu; the sleep gives the menu time to show before
    // keys are typed.
    program.send(protocol::Ping{1});
    ASSERT_TRUE(program.receive<protocol::Pong>()) << "the menu is up";
    std::this_thread::sleep_for(300ms);

    // Down twice skips the disabled item.
    if (!xdotool({"key", "--delay", "100", "Down", "Down", "Return"})) {
        GTEST_SKIP() << "xdotool is not installed";
    }
    // Up to 5s for the choice, which carries request 42 and the id of the chosen item.
    const auto chosen = program.receive<protocol::MenuChosen>(5s);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->request, 42u);
    EXPECT_EQ(chosen->id, "second");
}

// No X server or version to talk to: the program says so and goes; no GTK needed for these.
TEST(EditorProgramStart, AnotherProtocolVersionEndsIt) {
    // No fixture here: the program only has to read Hello before it can refuse the version.
    auto program = EditorProgram::start();
    ASSERT_NE(program, nullptr);
    // One version above ours must end the program with status 1 and no Hello of its own.
    program->send(protocol::Hello{protocol::editor_protocol_version + 1});
    EXPECT_TRUE(exited_with(program->wait_exit(3s), 1));
    EXPECT_FALSE(program->receive<protocol::Hello>(100ms)) << "no Hello for another version";
}

TEST(EditorProgramStart, WithoutADisplayItAnswersStartFailed) {
    // DISPLAY is taken out of the program's environment, so it can answer Hello only with
    // StartFailed naming DISPLAY, and it still exits 0.
    auto program = EditorProgram::start({.arguments = {}, .without_display = true});
    ASSERT_NE(program, nullptr);
    program->send(protocol::Hello{});
    const auto failed = program->receive<protocol::StartFailed>(5s);
    ASSERT_TRUE(failed);
    EXPECT_NE(failed->reason.find("DISPLAY"), std::string::npos) << failed->reason;
    EXPECT_TRUE(exited_with(program->wait_exit(3s), 0));
}

TEST(EditorProgramStart, OtherCommandLinesAreRefused) {
    // Missing, empty, non-numeric and negative descriptors, an extra argument, a wrong option and
    // a descriptor not open in the program must each end it with status 2.
    const std::vector<std::vector<std::string>> command_lines = {
        {"--channel-fd"},
        {"--channel-fd", ""},
        {"--channel-fd", "x3"},
        {"--channel-fd", "-1"},
        {"--channel-fd", "100", "--extra"},
        {"--channel", "100"},
        {"--channel-fd", "4711"}, // not an open descriptor
    };
    for (const auto& arguments : command_lines) {
        // Labelled by the last argument, which differs from case to case.
        SCOPED_TRACE(arguments.back());
        auto program = EditorProgram::start({.arguments = arguments});
        ASSERT_NE(program, nullptr);
        EXPECT_TRUE(exited_with(program->wait_exit(3s), 2));
    }
}

} // namespace
} // namespace nivora::test
