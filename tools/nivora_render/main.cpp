// nivora-render: renders audio through the Nivora plug-in without a DAW.
#include "tools/nivora_render/cli_options.h"
#include "tools/nivora_render/render_command.h"
#include "tools/nivora_render/temp_file_registry.h"

#include <cstdio>
#include <exception>
#include <span>
#include <string>

namespace {

// Every failure: one line on standard error, exit code 2.
int fail(const std::string& reason) {
    std::fprintf(stderr, "nivora-render: %s\n", reason.c_str());
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    using namespace nivora::render;
    try {
        install_temp_file_cleanup();
        // The span skips argv[0], as parse_command_line expects; parse errors come back as text,
        // not exceptions.
        auto options = parse_command_line(std::span<const char* const>(argv + 1, static_cast<std::size_t>(argc - 1)));
        if (!options) return fail(options.error());
        // Help exits 0 before any rendering starts.
        if (options->show_help) {
            std::fputs(usage_text(), stdout);
            return 0;
        }
        auto summary = run_render_command(*options);
        if (!summary) return fail(summary.error());
        // Success prints the summary on standard output, so only failures reach standard error.
        std::printf("%s\n", summary->c_str());
        return 0;
    } catch (const std::exception& error) {
        return fail(std::string("unexpected failure: ") + error.what());
    }
}
