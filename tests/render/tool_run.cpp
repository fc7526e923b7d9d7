/*
 * Runs the tool binary as a child process and collects what it did. start_tool builds argv and an
 * environment whose HOME and XDG data and config folders all point at scratch/home, then forks;
 * the child moves into scratch/work, redirects its standard output and error to stdout.txt and
 * stderr.txt in the scratch root, and runs execve. wait_for_tool reaps that child and reads both
 * files back into a ToolRun, so it must be given the same scratch folder that start_tool used.
 * Each start truncates the two files, so they hold only the latest run. ScratchFolder makes a
 * unique folder with mkdtemp and removes it with everything in it on destruction.
 */
#include "tests/render/tool_run.h"

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>

namespace nivora::render::testing {
namespace {

std::string read_text(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

} // namespace

ScratchFolder::ScratchFolder() {
    // mkdtemp replaces the trailing XXXXXX in place, which is why the name is built in a writable
    // string.
    std::string name = (std::filesystem::temp_directory_path() / "nivora-render-test-XXXXXX").string();
    if (::mkdtemp(name.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = name;
    // stdout.txt and stderr.txt sit beside these two folders, so listing "work" never shows them.
    std::filesystem::create_directories(path_ / "work");
    std::filesystem::create_directories(path_ / "home");
}

ScratchFolder::~ScratchFolder() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> ScratchFolder::entries(const std::string& folder) const {
    std::vector<std::string> names;
    // The folder is taken relative to the scratch root. A missing folder makes directory_iterator
    // throw filesystem_error.
    for (const auto& entry : std::filesystem::directory_iterator(path_ / folder)) {
        names.push_back(entry.path().filename().string());
    }
    // Sorting makes the listing independent of directory order, so tests can compare it with
    // ElementsAre or with an earlier snapshot.
    std::sort(names.begin(), names.end());
    return names;
}

int start_tool(const ScratchFolder& scratch, const std::vector<std::string>& args) {
    const std::string home = (scratch / "home").string();
    const std::string work = (scratch / "work").string();
    const std::string out_path = (scratch / "stdout.txt").string();
    const std::string err_path = (scratch / "stderr.txt").string();
    // execve does not search PATH, so argv[0] must be a path to the binary.
    std::vector<std::string> argv_text{NIVORA_RENDER_TOOL};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers point into argv_text and env_text. Those vectors must not change after this
    // point, and everything is built before fork, because the child may only make
    // async-signal-safe calls.
    for (std::string& arg : argv_text) argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_text;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text = *entry;
        // The three inherited variables are dropped and then added back pointing at scratch/home,
        // so each appears exactly once.
        if (text.starts_with("HOME=") || text.starts_with("XDG_DATA_HOME=") || text.starts_with("XDG_CONFIG_HOME=")) continue;
        env_text.emplace_back(text);
    }
    for (const char* name : {"HOME=", "XDG_DATA_HOME=", "XDG_CONFIG_HOME="}) env_text.push_back(name + home);
    std::vector<char*> envp;
    for (std::string& entry : env_text) envp.push_back(entry.data());
    envp.push_back(nullptr);

    // The parent returns at once with the child's id; a failed fork returns -1 through the same
    // path.
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    // Child: only async-signal-safe calls and exec from here on.
    const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // 127 is the exit status for any failure to set up the child or to exec it, so such a failure
    // shows up as exit_code 127 rather than a hang.
    if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 || ::chdir(work.c_str()) != 0) ::_exit(127);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
}

ToolRun wait_for_tool(const ScratchFolder& scratch, int pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    ToolRun run;
    if (WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) run.term_signal = WTERMSIG(status);
    run.out = read_text(scratch / "stdout.txt");
    run.err = read_text(scratch / "stderr.txt");
    return run;
}

ToolRun run_tool(const ScratchFolder& scratch, const std::vector<std::string>& args) {
    return wait_for_tool(scratch, start_tool(scratch, args));
}

// getline drops each newline, so a final newline adds no empty line, and empty text gives no lines
// at all.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

} // namespace nivora::render::testing
