/*
 * Checks parse_command_line: the defaults, --set keeping its order and splitting at the first '=',
 * the --block range, and the refusal of empty paths.
 */
#include "tools/nivora_render/cli_options.h"

#include <gtest/gtest.h>

#include <vector>

using namespace nivora::render;

namespace {

auto parse(std::vector<const char*> args) { return parse_command_line(args); }

TEST(CliOptions, DefaultsWithoutArguments) {
    auto options = parse({});
    ASSERT_TRUE(options.ok());
    EXPECT_FALSE(options->input_path.has_value());
    EXPECT_EQ(options->output_path, "out.wav");
    EXPECT_FALSE(options->plugin_path.has_value());
    EXPECT_EQ(options->block_size, 512u);
}

TEST(CliOptions, SettingsKeepTheirOrderAndSplitAtTheFirstEquals) {
    // The spaces around " Low Cut " are trimmed from the name, while "Mix=a=b" keeps "a=b" whole
    // as its value.
    auto options = parse({"--set", " Low Cut =1 kHz", "--set", "Mix=a=b", "--set", "Mix="});
    ASSERT_TRUE(options.ok());
    ASSERT_EQ(options->settings.size(), 3u);
    EXPECT_EQ(options->settings[0].name, "Low Cut");
    EXPECT_EQ(options->settings[0].text, "1 kHz");
    EXPECT_EQ(options->settings[1].text, "a=b");
    EXPECT_EQ(options->settings[2].text, ""); // for the plug-in to refuse
}

TEST(CliOptions, BlockSizeLimits) {
    const struct {
        const char* text;
        bool ok;
    } cases[] = {{"1", true}, {"65536", true}, {"0", false}, {"65537", false}, {"-1", false},
                 {"12 ", false}, {"", false}, {"4294967297", false}};
    for (const auto& c : cases) {
        EXPECT_EQ(parse({"--block", c.text}).ok(), c.ok) << '"' << c.text << '"';
    }
}

TEST(CliOptions, EmptyPathsAreRefused) {
    for (const char* option : {"--in", "--out", "--dry-out", "--plugin", "--preset"}) {
        EXPECT_FALSE(parse({option, ""}).ok()) << option;
    }
}

} // namespace
