/*
 * Turns the arguments after the program name into RenderOptions in one left-to-right pass. Each
 * recognised option other than --help takes the next argument as its value. --set and --block
 * values go through their own parsers and the rest are stored as given. A repeated path option
 * keeps its last value, while --set values pile up in order. Checks that span several options run
 * after the loop, so an empty path or a clash of --out and --dry-out is caught whatever the order,
 * and the first problem found ends parsing with a one-line message.
 */
#include "tools/nivora_render/cli_options.h"

#include <charconv>
#include <string_view>

namespace nivora::render {
namespace {

using Parsed = Result<RenderOptions>;

// Strips spaces and tabs from both ends only, so " Mix " gives "Mix" and an all-blank text such as
// "  " becomes empty.
std::string_view trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// Splits at the first '=', so the text may itself contain '=': "A=b=c" gives name "A" and text
// "b=c". Only the name is trimmed; the text after '=' is kept as typed, spaces included. No '=' at
// all, or a blank name, fails.
Result<ParamSetting> parse_setting(std::string_view text) {
    const auto equals = text.find('=');
    const std::string_view name = equals == std::string_view::npos ? std::string_view{} : trim(text.substr(0, equals));
    if (name.empty()) {
        return Result<ParamSetting>::failure("--set expects NAME=TEXT, got \"" + std::string(text) + "\"");
    }
    return ParamSetting{std::string(name), std::string(text.substr(equals + 1))};
}

Result<std::uint32_t> parse_block_size(std::string_view text) {
    std::uint32_t value = 0;
    // from_chars rejects signs, leading blanks and values beyond uint32, and the end check rejects
    // trailing text, so "512" passes while "512k", " 512" and "0" fail.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || value < 1 || value > max_block_size) {
        return Result<std::uint32_t>::failure("--block expects a whole number from 1 to " +
                                              std::to_string(max_block_size) + ", got \"" + std::string(text) + "\"");
    }
    return value;
}

} // namespace

Result<RenderOptions> parse_command_line(std::span<const char* const> args) {
    RenderOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view option = args[i];
        // Help only sets a flag and parsing goes on, so a bad option elsewhere still fails even
        // with --help present.
        if (option == "--help" || option == "-h") {
            options.show_help = true;
            continue;
        }
        const bool takes_value = option == "--in" || option == "--out" || option == "--dry-out" ||
                                 option == "--plugin" || option == "--set" || option == "--preset" ||
                                 option == "--block";
        if (!takes_value) return Parsed::failure("unknown option \"" + std::string(option) + "\" (see --help)");
        // An option given as the very last argument has no value to take; without this check
        // args[++i] would read past the span.
        if (i + 1 == args.size()) return Parsed::failure(std::string(option) + " needs a value");
        const std::string value = args[++i];
        if (option == "--in") {
            options.input_path = value;
        } else if (option == "--out") {
            options.output_path = value;
        } else if (option == "--dry-out") {
            options.dry_output_path = value;
        } else if (option == "--plugin") {
            options.plugin_path = value;
        } else if (option == "--preset") {
            options.preset_path = value;
        } else if (option == "--set") {
            auto setting = parse_setting(value);
            if (!setting) return Parsed::failure(setting.error());
            options.settings.push_back(std::move(*setting));
        } else {
            auto block = parse_block_size(value);
            if (!block) return Parsed::failure(block.error());
            options.block_size = *block;
        }
    }
    for (const auto* path : {&options.input_path, &options.dry_output_path, &options.plugin_path, &options.preset_path}) {
        if (path->has_value() && (*path)->empty()) return Parsed::failure("a file option was given an empty path");
    }
    if (options.output_path.empty()) return Parsed::failure("a file option was given an empty path");
    // The optional compares equal only when --dry-out was given with exactly the same text as
    // --out; two different spellings of one file pass.
    if (options.dry_output_path == options.output_path) {
        return Parsed::failure("--out and --dry-out name the same file \"" + options.output_path + "\"");
    }
    return options;
}

const char* usage_text() {
    return "Usage: nivora-render [--in IN.wav] [--out OUT.wav] [--dry-out DRY.wav] [--plugin PATH]\n"
           "                     [--set NAME=TEXT]... [--preset FILE.nvr] [--block N]\n"
           "\n"
           "Renders an audio file through the Nivora plug-in, with the reverb's tail after it.\n"
           "\n"
           "  --in IN.wav        input audio file, mono or stereo (default: a built-in demo phrase)\n"
           "  --out OUT.wav      output file, stereo 32-bit float WAV (default: out.wav)\n"
           "  --dry-out DRY.wav  also write the unprocessed input, for comparison\n"
           "  --plugin PATH      the plug-in to load (default: the one built beside this tool,\n"
           "                     else ~/.clap/nivora.clap)\n"
           "  --set NAME=TEXT    set a parameter as its text reads, e.g. \"Length=2 s\", \"Low Cut=1 kHz\",\n"
           "                     \"Mix=35\"; names ignore letter case; may be repeated\n"
           "  --preset FILE.nvr  load a preset before the --set values apply\n"
           "  --block N          frames per process call, 1 to 65536 (default: 512)\n";
}

} // namespace nivora::render
