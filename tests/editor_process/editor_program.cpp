/*
 * Starts the editor program with posix_spawn, handing it one end of a Unix socket pair as
 * descriptor 100 and making it lead its own process group, and wraps the other end in a
 * MessageSocket. receive goes through next_body, which returns the first queued message of the
 * asked type and counts the others in skipped_. wait_exit polls waitpid and marks the program
 * reaped, so the destructor neither waits nor kills again. processes_of reads /proc to find what
 * the program left behind, by parent or by process group.
 */
#include "tests/editor_process/editor_program.h"

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace nivora::test {
namespace {

// Where the program finds its channel: high enough to pass any of the test's own descriptors.
constexpr int child_channel_fd = 100;

// The fields of /proc/<pid>/stat that processes_of needs.
struct Stat {
    std::string name;
    char state = '?';
    pid_t parent = 0;
    pid_t group = 0;
};

bool read_stat(pid_t pid, Stat& out) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(file, line)) return false;
    // The command name sits in parentheses and may itself hold spaces or parentheses, so it runs
    // from the first '(' to the last ')'; state, parent and group follow it in that order.
    const auto open = line.find('(');
    const auto close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) return false;
    out.name = line.substr(open + 1, close - open - 1);
    int parent = 0;
    int group = 0;
    if (std::sscanf(line.c_str() + close + 1, " %c %d %d", &out.state, &parent, &group) != 3) {
        return false;
    }
    out.parent = parent;
    out.group = group;
    return true;
}

} // namespace

std::vector<OtherProcess> processes_of(pid_t pid) {
    std::vector<OtherProcess> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        // Only numeric entries of /proc are processes.
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        const auto other = static_cast<pid_t>(std::stol(name));
        Stat stat;
        // The program itself and zombies are left out; a process that ended between the listing
        // and the read fails read_stat and is skipped.
        if (other == pid || !read_stat(other, stat) || stat.state == 'Z') continue;
        // Group membership also catches descendants whose parent is no longer the program, as long
        // as they stayed in its group.
        if (stat.parent == pid || stat.group == pid) found.push_back({other, stat.name});
    }
    return found;
}

std::unique_ptr<EditorProgram> EditorProgram::start(const Options& options) {
    int pair[2];
    // Both ends close on exec, so nothing spawned later inherits them; the child gets its end only
    // through the dup2 below.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return nullptr;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 in the child clears close-on-exec on descriptor 100, so that copy survives the exec
    // while pair[1] itself does not.
    posix_spawn_file_actions_adddup2(&actions, pair[1], child_channel_fd);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // As the plug-in does: the program leads a new process group.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // Group 0 makes the child's group id equal its own pid, which processes_of and the
    // destructor's kill(-pid) rely on.
    posix_spawnattr_setpgroup(&attributes, 0);

    std::vector<std::string> arguments = {NIVORA_EDITOR_PROGRAM};
    // Custom arguments replace the default --channel-fd 100 entirely, so refused command lines can
    // be tried.
    if (options.arguments.empty()) {
        arguments.insert(arguments.end(), {"--channel-fd", std::to_string(child_channel_fd)});
    } else {
        arguments.insert(arguments.end(), options.arguments.begin(), options.arguments.end());
    }
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        // Dropping DISPLAY= entries leaves the program with no X display to open.
        if (options.without_display && std::strncmp(*variable, "DISPLAY=", 8) == 0) continue;
        envp.push_back(*variable);
    }
    envp.push_back(nullptr);

    pid_t pid = -1;
    const int rc =
        posix_spawn(&pid, NIVORA_EDITOR_PROGRAM, &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // Our copy of the program's end is closed whether or not the spawn worked, so only the
    // program's side holds it.
    close(pair[1]);
    if (rc != 0) {
        close(pair[0]);
        return nullptr;
    }
    return std::unique_ptr<EditorProgram>(new EditorProgram(pid, pair[0]));
}

EditorProgram::EditorProgram(pid_t pid, int fd)
    : pid_(pid), channel_(std::make_unique<platform::MessageSocket>(fd)) {}

EditorProgram::~EditorProgram() {
    // Closing first lets the program see the host leave and end by itself; only if it has not
    // ended within 3s is its whole group killed and reaped.
    channel_->close();
    if (reaped_) return;
    if (!wait_exit(std::chrono::seconds(3))) {
        kill(-pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
}

int EditorProgram::skipped(platform::editor_protocol::Type type) const {
    const auto found = skipped_.find(static_cast<std::uint16_t>(type));
    // A type never skipped counts 0.
    return found == skipped_.end() ? 0 : found->second;
}

std::optional<std::string> EditorProgram::next_body(std::uint16_t type,
                                                    std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // Messages already received come first, oldest first; each one of another type is dropped
        // and counted.
        while (!arrived_.empty()) {
            std::string body = std::move(arrived_.front());
            arrived_.erase(arrived_.begin());
            const std::uint16_t arrived_type = ipc::MessageReader(body).type();
            if (arrived_type == type) return body;
            ++skipped_[arrived_type];
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // No time left, or a channel no longer open, ends the wait with nothing.
        if (left.count() <= 0 || !channel_->open()) return std::nullopt;
        channel_->flush();
        // Waits at most 50ms at a time, so the deadline and the channel are checked again often; a
        // readable channel whose receive failed and brought nothing ends the wait.
        if (channel_->wait_readable(std::min(left, std::chrono::milliseconds(50))) &&
            !channel_->receive(arrived_) && arrived_.empty()) {
            return std::nullopt;
        }
    }
}

bool EditorProgram::handshake() {
    send(platform::editor_protocol::Hello{});
    const auto hello = receive<platform::editor_protocol::Hello>();
    // A Hello carrying any other version counts as a failed handshake.
    return hello && hello->version == platform::editor_protocol::editor_protocol_version;
}

std::optional<int> EditorProgram::wait_exit(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        // WNOHANG gives 0 while the program still runs; polling every 10ms, a 3s limit means about
        // 300 polls at most.
        const pid_t done = waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            reaped_ = true;
            return status;
        }
        // An error, such as a pid that was already reaped, gives up at once.
        if (done < 0) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::nullopt;
}

} // namespace nivora::test
