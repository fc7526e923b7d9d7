/*
 * These tests run the program named by NIVORA_STAND_IN_EDITOR as a real child process, with its
 * behaviour picked by STAND_IN_MODE, which the child inherits with the environment at launch.
 * EditorConnection, the launcher and EditorSession are checked from outside through /proc, kill
 * and the file system. The helpers count open descriptors, test whether a pid still exists, list
 * the live members of a process group and read a file's bytes. The fixture sets the mode to normal
 * before each test and unsets it after; tests needing another mode set it before starting.
 */
#include "platform/editor_client/editor_connection.h"

#include "platform/editor_client/editor_launcher.h"
#include "platform/editor_client/editor_session.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace {

using namespace nivora;
using namespace nivora::platform;
namespace protocol = editor_protocol;
using namespace std::chrono_literals;

// Entries not starting with '.' are counted, including the descriptor opendir itself holds; that
// one is present in both counts a test compares.
int open_descriptors() {
    int count = 0;
    DIR* dir = ::opendir("/proc/self/fd");
    while (dirent* entry = ::readdir(dir))
        count += entry->d_name[0] != '.';
    ::closedir(dir);
    return count;
}

// Signal 0 only checks the pid. Any error other than ESRCH counts as existing, and a zombie still
// answers, so false means the child was reaped.
bool process_exists(pid_t pid) {
    return ::kill(pid, 0) == 0 || errno != ESRCH;
}

// Live processes whose process group is `group` (the stand-in's children stay in its group).
// An ended orphan waits as a zombie until whoever adopted it reaps it: that one is gone.
std::vector<pid_t> group_members(pid_t group) {
    std::vector<pid_t> members;
    DIR* dir = ::opendir("/proc");
    while (dirent* entry = ::readdir(dir)) {
        // Non-numeric entries such as "self" give 0 from atoi and are skipped below.
        const pid_t pid = std::atoi(entry->d_name);
        if (pid <= 0 || ::getpgid(pid) != group) continue;
        std::ifstream stat("/proc/" + std::string(entry->d_name) + "/stat");
        std::string line;
        std::getline(stat, line);
        // The state letter follows the last ')' and a space; rfind is used because the command
        // name in parentheses may itself contain ')'.
        const auto state = line.rfind(')');
        if (state != std::string::npos && state + 2 < line.size() && line[state + 2] == 'Z')
            continue;
        members.push_back(pid);
    }
    ::closedir(dir);
    return members;
}

// Missing files give an empty vector, which the launcher test rejects.
std::vector<unsigned char> file_bytes(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class EditorConnectionTest : public ::testing::Test {
  protected:
    void SetUp() override { ::setenv("STAND_IN_MODE", "normal", 1); }
    void TearDown() override { ::unsetenv("STAND_IN_MODE"); }

    static Result<LaunchedProgram> launch() { return launch_program_file(NIVORA_STAND_IN_EDITOR); }

    // Returns null after a failed expectation, so callers follow with ASSERT_TRUE.
    static std::unique_ptr<EditorConnection> start(EditorTimeouts timeouts = {}) {
        auto started = EditorConnection::start(launch, timeouts);
        EXPECT_TRUE(started) << (started ? "" : started.error());
        return started ? std::move(started.value()) : nullptr;
    }
};

// Ten cycles make any per-connection descriptor leak show as a changed count at the end.
TEST_F(EditorConnectionTest, StartsAnswersAndEndsWithNothingLeftBehind) {
    const int descriptors = open_descriptors();
    for (int cycle = 0; cycle < 10; ++cycle) {
        auto connection = start();
        ASSERT_TRUE(connection);
        const pid_t pid = connection->pid();
        connection->send(protocol::EvaluateScript{"hello " + std::to_string(cycle)});
        auto echo = connection->wait_for({protocol::Type::document_message});
        ASSERT_TRUE(echo);
        ipc::MessageReader reader(*echo);
        EXPECT_EQ(protocol::decode<protocol::DocumentMessage>(reader)->text,
                  "hello " + std::to_string(cycle));
        // Destroying the connection is what must end and reap the child.
        connection.reset();
        // Reaped: no zombie, no process.
        EXPECT_FALSE(process_exists(pid));
    }
    EXPECT_EQ(open_descriptors(), descriptors);
}

TEST_F(EditorConnectionTest, AProgramThatCannotRunOrSpeaksAnotherVersionIsEnded) {
    struct Case {
        const char* mode;
        const char* reason;
    };
    for (const Case& c : {Case{"start_failed", "the editor cannot run here: no display here"},
                          Case{"old_version", "the editor program speaks another protocol"}}) {
        ::setenv("STAND_IN_MODE", c.mode, 1);
        // Starting never waits for the program: its answer is read while polling.
        auto connection = start();
        ASSERT_TRUE(connection) << c.mode;
        const pid_t pid = connection->pid();
        bool handed_on = false;
        // At most 400 polls of 5 ms, about two seconds, for the connection to notice the program's
        // answer.
        for (int i = 0; i < 400 && connection->alive(); ++i) {
            connection->poll([&](ipc::MessageReader&) { handed_on = true; });
            std::this_thread::sleep_for(5ms);
        }
        EXPECT_FALSE(connection->alive()) << c.mode;
        EXPECT_FALSE(connection->greeted()) << c.mode;
        EXPECT_FALSE(handed_on) << c.mode;
        EXPECT_EQ(connection->end_reason(), c.reason);
        EXPECT_FALSE(process_exists(pid)) << c.mode;
    }
    // A path that cannot be launched fails start itself, with "did not start" in the error.
    auto missing =
        EditorConnection::start([] { return launch_program_file("/nonexistent/editor"); });
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().find("did not start"), std::string::npos);
}

TEST_F(EditorConnectionTest, ACrashIsNoticedAndTheProcessReaped) {
    ::setenv("STAND_IN_MODE", "crash", 1);
    // A zero ping period is set for the crash case.
    auto connection = start({.ping_period = 0ms});
    ASSERT_TRUE(connection);
    const pid_t pid = connection->pid();
    // About one second of polling for the crash to be noticed.
    for (int i = 0; i < 200 && connection->alive(); ++i) {
        connection->poll([](ipc::MessageReader&) {});
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_FALSE(connection->alive());
    EXPECT_FALSE(process_exists(pid));
}

TEST_F(EditorConnectionTest, AHungProcessIsGivenUpOnAndKilled) {
    ::setenv("STAND_IN_MODE", "hang", 1);
    // With hung_after at 100 ms, the five-second loop below bounds the wait for the kill.
    auto connection = start({.ping_period = 0ms, .hung_after = 100ms});
    ASSERT_TRUE(connection);
    const pid_t pid = connection->pid();
    const auto began = std::chrono::steady_clock::now();
    while (connection->alive() && std::chrono::steady_clock::now() - began < 5s) {
        connection->poll([](ipc::MessageReader&) {});
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_FALSE(connection->alive());
    EXPECT_FALSE(process_exists(pid));
}

TEST_F(EditorConnectionTest, WhatTheProgramLeavesRunningEndsWithIt) {
    for (const char* mode : {"linger", "child"}) {
        ::setenv("STAND_IN_MODE", mode, 1);
        auto connection = start();
        ASSERT_TRUE(connection) << mode;
        // The child's pid is used as its process group id, matching group_members' note that its
        // children stay in its group.
        const pid_t group = connection->pid();
        std::this_thread::sleep_for(50ms); // the child is forked after Hello
        const auto began = std::chrono::steady_clock::now();
        connection.reset();
        // The end waits a moment for a clean exit, never long.
        EXPECT_LT(std::chrono::steady_clock::now() - began, 1s) << mode;
        // Waits up to about a second for the group's processes to disappear.
        for (int i = 0; i < 100 && !group_members(group).empty(); ++i)
            std::this_thread::sleep_for(10ms);
        EXPECT_TRUE(group_members(group).empty()) << mode;
    }
}

TEST(EditorLauncher, StartsFromMemoryAndFromAPrivateCheckedCacheFile) {
    const std::vector<unsigned char> image = file_bytes(NIVORA_STAND_IN_EDITOR);
    ASSERT_FALSE(image.empty());
    const std::filesystem::path cache =
        std::filesystem::temp_directory_path() / ("nivora-launcher-" + std::to_string(::getpid()));
    // The cache directory name carries the test's pid and is cleared first, so each run starts
    // without a file.
    std::filesystem::remove_all(cache);
    ::setenv("STAND_IN_MODE", "normal", 1);

    for (LaunchFrom from : {LaunchFrom::memory_then_cache, LaunchFrom::cache_only}) {
        auto connection =
            EditorConnection::start([&] { return launch_program_image(image, cache, from); });
        ASSERT_TRUE(connection) << connection.error();
    }
    // Only the cache start wrote a file: one program, private to the user.
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(cache))
        files.push_back(entry.path());
    ASSERT_EQ(files.size(), 1u);
    struct stat info {};
    ASSERT_EQ(::stat(cache.c_str(), &info), 0);
    // No permission bits for group or others may be set on the cache directory.
    EXPECT_EQ(info.st_mode & 077, 0u);

    // A changed file is never run: it is replaced by the real program first.
    {
        // The cached file is overwritten with a different program before the next cache-only
        // start.
        std::ofstream tampered(files[0], std::ios::binary | std::ios::trunc);
        tampered << "#!/bin/sh\nexit 0\n";
    }
    auto again = EditorConnection::start(
        [&] { return launch_program_image(image, cache, LaunchFrom::cache_only); });
    ASSERT_TRUE(again) << again.error();
    // After that start the file must again hold exactly the image's bytes.
    EXPECT_EQ(file_bytes(files[0].c_str()), image);
    std::filesystem::remove_all(cache);
    ::unsetenv("STAND_IN_MODE");
}

TEST(EditorSession, ViewsRequestsAndTheEndOfTheProcess) {
    ::setenv("STAND_IN_MODE", "normal", 1);
    EditorSession session([] { return launch_program_file(NIVORA_STAND_IN_EDITOR); });
    std::vector<std::string> messages;
    WebViewConfig config;
    config.parent_window = 7;
    config.on_message = [&](std::string text) { messages.push_back(std::move(text)); };
    // Pumps up to 400 times with 5 ms sleeps and returns whether done held at the end.
    const auto pump_until = [&](const std::function<bool()>& done) {
        for (int i = 0; i < 400 && !done(); ++i) {
            std::this_thread::sleep_for(5ms);
            session.pump();
        }
        return done();
    };

    // Asking for a view never waits; its window arrives with a later pump.
    auto first = session.create_view(config);
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(session.view_window(), 0u);
    ASSERT_TRUE(pump_until([&] { return session.view_window() == 42u; }));
    // find_editor_session resolves the reported window 42 back to this session.
    EXPECT_EQ(find_editor_session(42), &session);

    // The document's messages arrive during pump.
    session.send(protocol::EvaluateScript{"from the document"});
    ASSERT_TRUE(pump_until([&] { return !messages.empty(); }));
    EXPECT_EQ(messages, std::vector<std::string>{"from the document"});

    // A view the program cannot build is logged; the process stays for the next.
    WebViewConfig failing;
    failing.html = "fail";
    ASSERT_TRUE(session.create_view(failing));
    session.send(protocol::EvaluateScript{"after the failure"});
    // With a condition that never holds, this pumps the full two seconds so the failed view and
    // the later script are both handled.
    pump_until([&] { return false; });
    EXPECT_TRUE(session.running());
    EXPECT_EQ(session.view_window(), 0u);

    // A replaced view going away leaves the process; the current one ends it.
    auto second = session.create_view(config);
    ASSERT_TRUE(second);
    ASSERT_TRUE(pump_until([&] { return session.view_window() == 42u; }));
    // Dropping the replaced first view must leave the program running; dropping the current second
    // one must end it.
    session.drop_view(first.value());
    EXPECT_TRUE(session.running());
    session.drop_view(second.value());
    EXPECT_FALSE(session.running());
    EXPECT_EQ(find_editor_session(42), nullptr);

    // A save dialog asked of a closed editor answers at once with an error.
    bool answered = false;
    // The callback must run before show_save_dialog returns, since answered is checked on the next
    // line.
    session.show_save_dialog({}, [&](SaveDialog::Chosen chosen) { answered = !chosen.ok(); });
    EXPECT_TRUE(answered);
    ::unsetenv("STAND_IN_MODE");
}

} // namespace
