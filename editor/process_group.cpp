#include "editor/process_group.h"

#include "framework/log/logger.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace nivora::editor {
namespace {

constexpr std::string_view log_target = "vesk_plugin::editor";

struct ProcessStat {
    char state = '?';
    pid_t parent = 0;
    pid_t group = 0;
};

// /proc/<pid>/stat: "pid (name) state ppid pgrp ..."; the name may hold spaces or ')'.
bool read_stat(pid_t pid, ProcessStat& out) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    FILE* file = std::fopen(path, "re");
    if (file == nullptr) return false;
    char line[512];
    const bool got = std::fgets(line, sizeof line, file) != nullptr;
    std::fclose(file);
    if (!got) return false;
    const std::string text = line;
    const auto close = text.rfind(')');
    if (close == std::string::npos) return false;
    int parent = 0;
    int group = 0;
    if (std::sscanf(text.c_str() + close + 1, " %c %d %d", &out.state, &parent, &group) != 3) {
        return false;
    }
    out.parent = parent;
    out.group = group;
    return true;
}

// Processes of ours still running: in our group or children of ours (a child that left the
// group), zombies and ourselves excluded.
std::vector<pid_t> running_others(pid_t self) {
    std::vector<pid_t> found;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return found;
    while (const dirent* entry = readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || pid == self) continue;
        ProcessStat stat;
        if (!read_stat(static_cast<pid_t>(pid), stat)) continue;
        if (stat.state == 'Z' || stat.state == 'X') continue;
        if (stat.parent == self || stat.group == self) found.push_back(static_cast<pid_t>(pid));
    }
    closedir(proc);
    return found;
}

// Polls until none of ours runs or the time is up; what is still running.
std::vector<pid_t> wait_for_others(pid_t self, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::vector<pid_t> left = running_others(self);
    while (!left.empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        left = running_others(self);
    }
    return left;
}

} // namespace

void end_process_group(int code) {
    const pid_t self = getpid();
    // The group's signal reaches us too.
    std::signal(SIGTERM, SIG_IGN);
    if (getpgrp() == self) kill(0, SIGTERM);
    for (const pid_t pid : running_others(self))
        kill(pid, SIGTERM);
    std::vector<pid_t> left = wait_for_others(self, std::chrono::milliseconds(1000));
    if (!left.empty()) {
        for (const pid_t pid : left)
            kill(pid, SIGKILL);
        left = wait_for_others(self, std::chrono::milliseconds(1000));
    }
    if (!left.empty()) {
        log::write(log::Level::Warn, log_target,
                   std::to_string(left.size()) + " process(es) of the editor did not end");
    }
    std::fflush(stderr);
    _exit(code);
}

} // namespace nivora::editor
