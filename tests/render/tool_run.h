// Runs nivora-render as a user would: a separate process in a scratch folder, with the
// plug-in's folders pointed into the scratch folder, capturing its exit and its output.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace nivora::render::testing {

struct ToolRun {
    int exit_code = -1;   // -1 when the process did not exit normally
    int term_signal = 0;  // the signal that ended it, if one did
    std::string out;
    std::string err;
};

// A fresh folder under the system's temporary folder, removed with everything in it.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
    // The names of the entries in `folder` (relative to this one), sorted.
    std::vector<std::string> entries(const std::string& folder = "work") const;

private:
    std::filesystem::path path_;
};

// Runs the tool with `args` in <scratch>/work (created when missing); HOME and the XDG data and
// config folders point into <scratch>/home.
ToolRun run_tool(const ScratchFolder& scratch, const std::vector<std::string>& args);

// Starts the tool like run_tool without waiting; returns its process id.
int start_tool(const ScratchFolder& scratch, const std::vector<std::string>& args);
ToolRun wait_for_tool(const ScratchFolder& scratch, int pid);

std::vector<std::string> lines_of(const std::string& text);

} // namespace nivora::render::testing
