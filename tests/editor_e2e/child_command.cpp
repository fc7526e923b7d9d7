/*
 * Runs helper commands from tests without a shell. find_program searches PATH for an executable
 * file. start_command spawns the command through PATH with its stdout and stderr sent to
 * /dev/null. command_finished polls with WNOHANG, so the caller can keep its own loop running
 * while the command runs.
 */
#include "tests/editor_e2e/child_command.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace nivora::test {

std::optional<std::string> find_program(const std::string& name) {
    const char* path = std::getenv("PATH");
    // With PATH unset the stream is empty, the loop never runs, and the result is nullopt.
    std::stringstream folders(path != nullptr ? path : "");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        const std::filesystem::path candidate = std::filesystem::path(folder) / name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
    return std::nullopt;
}

pid_t start_command(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // posix_spawnp searches PATH for args[0] itself, so callers may pass a bare name.
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

std::optional<int> command_finished(pid_t pid) {
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == 0) return std::nullopt;
    // A waitpid error and, on the next line, death by a signal both come back as -1. Callers
    // cannot tell them apart from a command that exited with status -1.
    if (done < 0) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace nivora::test
