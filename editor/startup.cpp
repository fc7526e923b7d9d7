/*
 * Checks the command line for exactly one open channel descriptor, closes every other inherited
 * descriptor above standard error, asks the kernel to kill the process when its parent ends, and
 * makes it lead its own process group.
 */
#include "editor/startup.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <string_view>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#ifndef SYS_close_range
#define SYS_close_range 436
#endif

namespace nivora::editor {

std::optional<int> parse_channel_fd(std::span<const char* const> arguments) {
    if (arguments.size() != 3 || std::string_view(arguments[1]) != "--channel-fd") {
        return std::nullopt;
    }
    const std::string_view number = arguments[2];
    // At most nine digits, so atoi cannot overflow an int (999999999 is below INT_MAX).
    if (number.empty() || number.size() > 9 ||
        number.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    const int fd = std::atoi(arguments[2]);
    // F_GETFD fails on a descriptor that is not open, so `--channel-fd 7` with nothing at 7 yields
    // none.
    if (fcntl(fd, F_GETFD) < 0) return std::nullopt;
    return fd;
}

void close_inherited_descriptors(int keep) {
    // close_range(2) through syscall(): glibc has its wrapper only from 2.34 on.
    auto close_from_to = [](unsigned first, unsigned last) {
        if (first > last) return;
        if (syscall(SYS_close_range, first, last, 0) == 0) return;
        // Kernels before 5.9: one by one, up to the descriptor limit.
        rlimit limit{};
        unsigned top = 65535;
        if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
            limit.rlim_cur < top) {
            top = static_cast<unsigned>(limit.rlim_cur);
        }
        for (unsigned fd = first; fd <= last && fd < top; ++fd)
            close(static_cast<int>(fd));
    };
    // A negative or 0..2 keep lies among the standard streams, so one range from 3 covers
    // everything; keep 5 closes 3..4, then 6 upward.
    if (keep <= 2) {
        close_from_to(3, UINT_MAX);
        return;
    }
    close_from_to(3, static_cast<unsigned>(keep) - 1);
    close_from_to(static_cast<unsigned>(keep) + 1, UINT_MAX);
}

bool follow_parent(pid_t parent) {
    // Started from an in-memory file, the process would be listed under its descriptor number.
    (void)prctl(PR_SET_NAME, "nivora-editor");
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) return false;
    // If the parent ended before the request took effect, getppid already names another process
    // and the signal would never come.
    return getppid() == parent;
}

bool lead_process_group() {
    if (getpgrp() == getpid()) return true;
    return setpgid(0, 0) == 0;
}

} // namespace nivora::editor
