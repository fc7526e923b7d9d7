// What this test process holds right now: open descriptors, threads, and the processes it
// started (children and their children), read from /proc.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace nivora::test {

std::size_t open_descriptor_count();
// Open descriptors of the kinds a web view holds while it lives: sockets (its IPC connections),
// pidfds and pipes (its process). Files and eventfds are left out: WebKit and GLib open some of
// those once per process, lazily, at times a test cannot pin down.
std::size_t per_view_descriptor_count();
std::size_t thread_count();

struct ChildProcess {
    pid_t pid = 0;
    std::string name; // the kernel's short command name, e.g. "WebKitWebProces"
};

// Every live descendant of this process, zombies excluded.
std::vector<ChildProcess> descendant_processes();

} // namespace nivora::test
