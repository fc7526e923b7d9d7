// The command line of nivora-render, parsed into plain options.
#pragma once

#include "framework/result.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace nivora::render {

// One --set NAME=TEXT: the text is handed to the plug-in's own parser.
struct ParamSetting {
    std::string name;
    std::string text;
};

struct RenderOptions {
    std::optional<std::string> input_path; // none: the built-in demo
    std::string output_path = "out.wav";
    std::optional<std::string> dry_output_path;
    std::optional<std::string> plugin_path; // none: the default search
    std::vector<ParamSetting> settings;
    std::optional<std::string> preset_path;
    std::uint32_t block_size = 512;
    bool show_help = false;
};

inline constexpr std::uint32_t max_block_size = 65536;

// args excludes the program name. Errors are one-line texts without the tool's prefix.
Result<RenderOptions> parse_command_line(std::span<const char* const> args);

const char* usage_text();

} // namespace nivora::render
