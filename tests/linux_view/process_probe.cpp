/*
 * Inspects the running test process through /proc, counting its open descriptors, the descriptor
 * kinds a web view holds (sockets, pipes and pidfds), and its threads. It also lists every living
 * process descended from it. A process tree is rebuilt from one snapshot of every /proc/<pid>/stat
 * read, after which the children are walked from this process downward.
 */
#include "tests/linux_view/process_probe.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <unistd.h>

namespace nivora::test {

namespace {

// An error opening or advancing the folder ends the count quietly, returning the entries counted
// so far.
std::size_t entries_in(const char* folder) {
    std::size_t count = 0;
    std::error_code error;
    for (auto it = std::filesystem::directory_iterator(folder, error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        ++count;
    }
    return count;
}

struct StatLine {
    std::string name;
    char state = '?';
    pid_t parent = 0;
};

// /proc/<pid>/stat: "pid (name) state ppid ..."; the name may itself hold spaces or ')'.
bool read_stat(pid_t pid, StatLine& out) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(file, line)) return false;
    const auto open = line.find('(');
    // rfind finds the last ')', so a name holding ')' stays whole; for example "123 (Web Content)
    // S 45 ..." gives name "Web Content", state 'S' and parent 45.
    const auto close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close + 4 > line.size()) {
        return false;
    }
    out.name = line.substr(open + 1, close - open - 1);
    out.state = line[close + 2];
    out.parent = static_cast<pid_t>(std::stol(line.substr(close + 4)));
    return true;
}

} // namespace

std::size_t open_descriptor_count() {
    return entries_in("/proc/self/fd");
}

// A link that cannot be read yields an empty target and is not counted.
std::size_t per_view_descriptor_count() {
    std::size_t count = 0;
    std::error_code error;
    for (auto it = std::filesystem::directory_iterator("/proc/self/fd", error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        std::error_code unreadable;
        const std::string target = std::filesystem::read_symlink(it->path(), unreadable).string();
        if (target.starts_with("socket:") || target.starts_with("pipe:") ||
            target == "anon_inode:[pidfd]") {
            ++count;
        }
    }
    return count;
}

std::size_t thread_count() {
    return entries_in("/proc/self/task");
}

// A process that exits between the listing and the read of its stat is skipped.
std::vector<ChildProcess> descendant_processes() {
    std::map<pid_t, StatLine> all;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        // Only all-digit entries in /proc are processes.
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        StatLine stat;
        if (read_stat(static_cast<pid_t>(std::stol(name)), stat)) {
            all[static_cast<pid_t>(std::stol(name))] = stat;
        }
    }
    std::vector<ChildProcess> found;
    std::vector<pid_t> parents = {getpid()};
    while (!parents.empty()) {
        const pid_t parent = parents.back();
        parents.pop_back();
        for (const auto& [pid, stat] : all) {
            if (stat.parent != parent) continue;
            parents.push_back(pid);
            // A zombie is still pushed as a parent so its children are walked, but it is not
            // reported itself.
            if (stat.state != 'Z') found.push_back({pid, stat.name});
        }
    }
    return found;
}

} // namespace nivora::test
