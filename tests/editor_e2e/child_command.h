// Commands the test runs beside its own pump (xdotool, convert): started without a shell,
// waited for without blocking, so the plug-in keeps getting its timer while they run.
#pragma once

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace nivora::test {

// The program's path when it is on PATH.
std::optional<std::string> find_program(const std::string& name);

// Starts `argv` (argv[0] looked up on PATH) with its output on /dev/null; -1 when it cannot.
pid_t start_command(const std::vector<std::string>& argv);

// The exit status once the command has ended, nothing while it runs.
std::optional<int> command_finished(pid_t pid);

} // namespace nivora::test
