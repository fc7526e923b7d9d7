/*
 * Starts Xvfb with -displayfd, so that the server picks a free display and writes its number to a
 * pipe once it is ready. start reads that line, sets DISPLAY to it and reports any failure in why;
 * the destructor terminates and reaps the process.
 */
#include "tests/linux_view/xvfb_server.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace nivora::test {

bool XvfbServer::start(std::string& why) {
    int fds[2];
    // O_CLOEXEC keeps both pipe ends out of Xvfb; the dup2 onto descriptor 3 gives it the one copy
    // it needs.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        why = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    // Xvfb writes the display number it chose to this descriptor once it is ready.
    const int child_fd = 3;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], child_fd);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::string fd_text = std::to_string(child_fd);
    std::vector<char*> argv = {const_cast<char*>("Xvfb"),
                               const_cast<char*>("-displayfd"),
                               fd_text.data(),
                               const_cast<char*>("-screen"),
                               const_cast<char*>("0"),
                               const_cast<char*>("1280x800x24"),
                               const_cast<char*>("-nolisten"),
                               const_cast<char*>("tcp"),
                               nullptr};
    const int rc = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // Closing the parent's write end lets read return 0 if Xvfb exits without writing, instead of
    // waiting out the poll.
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        pid_ = -1;
        why = "Xvfb is not installed (" + std::string(std::strerror(rc)) + ")";
        return false;
    }

    std::string number;
    pollfd wait_for{fds[0], POLLIN, 0};
    // Reads until a newline arrives or poll sees nothing for 10 s; the number may arrive in
    // pieces.
    while (number.find('\n') == std::string::npos && poll(&wait_for, 1, 10000) > 0) {
        char buffer[32];
        const ssize_t got = read(fds[0], buffer, sizeof buffer);
        if (got <= 0) break;
        number.append(buffer, static_cast<std::size_t>(got));
    }
    close(fds[0]);
    const auto end = number.find('\n');
    // An empty line, or no line at all, is a failed start. pid_ is still set then, so the
    // destructor stops whatever was started.
    if (end == std::string::npos || end == 0) {
        why = "Xvfb did not start";
        return false;
    }
    display_ = ":" + number.substr(0, end);
    setenv("DISPLAY", display_.c_str(), 1);
    return true;
}

XvfbServer::~XvfbServer() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
}

} // namespace nivora::test
