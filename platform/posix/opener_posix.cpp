// POSIX: xdg-open started with posix_spawnp and an argument vector. A detached thread reaps it,
// so no zombie is left in the host's process table.
#if !defined(_WIN32)

#include "framework/boundary.h"
#include "platform/opener.h"

#include <cerrno>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace nivora::platform {

Result<Unit> open_with_system(const std::string& target) {
    if (target.empty() || target.front() == '-') {
        // xdg-open would read a leading dash as an option.
        return Result<Unit>::failure("Refusing to open \"" + target + "\"");
    }
    std::string program = "xdg-open";
    std::string argument = target;
    std::vector<char*> argv = {program.data(), argument.data(), nullptr};
    pid_t child = 0;
    const int error =
        ::posix_spawnp(&child, program.c_str(), nullptr, nullptr, argv.data(), environ);
    if (error != 0)
        return Result<Unit>::failure("Could not start xdg-open: " +
                                     std::string(std::strerror(error)));
    std::thread([child] {
        catch_at_boundary_void(
            [&] {
                int status = 0;
                while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
                }
            },
            [] {});
    }).detach();
    return Unit{};
}

} // namespace nivora::platform

#endif
