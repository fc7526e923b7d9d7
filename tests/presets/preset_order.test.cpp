/*
 * Tests how PresetWheel orders and steps through preset paths, and the unicode_lower it sorts
 * with. The wheel puts the top-level default preset first, then compares paths component by
 * component, ignoring case; names equal but for case fall back to raw byte order. Stepping wraps
 * at both ends and finds its place even when the current preset is no longer listed. Empty and
 * one-preset lists are covered too. The unicode_lower checks cover several scripts, a letter that
 * lowers to more than one character, and bytes that are not valid UTF-8.
 */
#include "framework/io/file/preset_order.h"

#include "framework/io/file/unicode_lower.h"
#include "framework/io/file/wheel.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

using nivora::io::PresetPath;
using nivora::io::PresetWheel;

namespace {

// Joins the components with "/" so paths compare as readable text, for example {"sub", "c.nvr"}
// gives "sub/c.nvr".
std::string show(const PresetPath& path) {
    std::string text;
    for (const auto& component : path)
        text += (text.empty() ? "" : "/") + component;
    return text;
}

std::vector<std::string> show_all(const std::vector<PresetPath>& paths) {
    std::vector<std::string> out;
    for (const auto& path : paths)
        out.push_back(show(path));
    return out;
}

// "Init Preset" is the default name the wheel puts first. set_presets sorts, as the order
// presets() returns shows.
PresetWheel wheel_of(std::vector<PresetPath> presets) {
    PresetWheel wheel("Init Preset");
    wheel.set_presets(std::move(presets));
    return wheel;
}

// The paths visited by `steps` steps in one direction from `start`.
std::vector<std::string> walk(PresetWheel wheel, const PresetPath& start, bool forward, int steps) {
    wheel.set_current(start);
    std::vector<std::string> visited;
    for (int i = 0; i < steps; ++i)
        visited.push_back(show(wheel.step(forward).value()));
    return visited;
}

// The same four names as the folder written in the discovery and module tests.
const std::vector<PresetPath> folder_presets = {
    {"b.nvr"}, {"A.nvr"}, {"Init Preset.nvr"}, {"sub", "c.nvr"}};

} // namespace

TEST(PresetOrder, InitPresetFirstThenCaseInsensitiveComponentWise) {
    EXPECT_EQ(show_all(wheel_of(folder_presets).presets()),
              (std::vector<std::string>{"Init Preset.nvr", "A.nvr", "b.nvr", "sub/c.nvr"}));

    struct Case {
        const char* what;
        std::vector<PresetPath> presets;
        std::vector<std::string> sorted;
    };
    // First case: only the top-level name whose text before its first dot is "Init Preset" goes
    // first. Second case: "Sub" and "sub" tie ignoring case, so the next component decides (a
    // before c), and the component "sub" sorts before the longer "sub.nvr". Fourth case: "A" and
    // "a" tie, so raw bytes put "A" first.
    const Case cases[] = {
        {"the default name counts only at the top level and before its first dot",
         {{"a.nvr"}, {"x", "Init Preset.nvr"}, {"Init Preset.old.nvr"}, {"Init Presets.nvr"}},
         {"Init Preset.old.nvr", "a.nvr", "Init Presets.nvr", "x/Init Preset.nvr"}},
        {"a folder sorts by its own name, shorter prefix first",
         {{"sub.nvr"}, {"sub", "c.nvr"}, {"Sub", "a.nvr"}},
         {"Sub/a.nvr", "sub/c.nvr", "sub.nvr"}},
        {"letters beyond ASCII are lower-cased too",
         {{"\xC3\x89mile.nvr"}, {"ezra.nvr"}, {"\xC3\xA9t\xC3\xA9.nvr"}},
         {"ezra.nvr", "\xC3\x89mile.nvr", "\xC3\xA9t\xC3\xA9.nvr"}},
        {"names equal but for case keep their raw byte order",
         {{"a.nvr"}, {"A.nvr"}, {"B.nvr"}},
         {"A.nvr", "a.nvr", "B.nvr"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(show_all(wheel_of(c.presets).presets()), c.sorted) << c.what;
}

TEST(PresetWheel, StepsWithWrapAround) {
    const PresetWheel wheel = wheel_of(folder_presets);
    struct Case {
        const char* what;
        PresetPath start;
        bool forward;
        std::vector<std::string> visited;
    };
    // "B2.nvr" is not listed. Ignoring case, it falls between b.nvr and sub/c.nvr, so forward
    // lands on sub/c and backward on b. "0.nvr" would sort before "A.nvr", so only Init Preset
    // lies behind it.
    const Case cases[] = {
        {"forward from the last wraps to Init Preset",
         {"sub", "c.nvr"},
         true,
         {"Init Preset.nvr", "A.nvr", "b.nvr", "sub/c.nvr", "Init Preset.nvr"}},
        {"backward from Init Preset wraps to the last",
         {"Init Preset.nvr"},
         false,
         {"sub/c.nvr", "b.nvr", "A.nvr", "Init Preset.nvr", "sub/c.nvr"}},
        {"forward from a preset that is gone takes the next one", {"B2.nvr"}, true, {"sub/c.nvr"}},
        {"backward from a preset that is gone takes the one before", {"B2.nvr"}, false, {"b.nvr"}},
        {"nothing but Init Preset sorts before a name like 0.nvr",
         {"0.nvr"},
         false,
         {"Init Preset.nvr"}},
        {"forward with no current preset starts after Init Preset", {}, true, {"A.nvr"}},
    };
    // Each case takes as many steps as it lists visited paths.
    for (const auto& c : cases)
        EXPECT_EQ(walk(wheel, c.start, c.forward, static_cast<int>(c.visited.size())), c.visited)
            << c.what;
}

TEST(PresetWheel, ReachesPresetsThatDifferOnlyInCase) {
    const PresetWheel wheel = wheel_of({{"a.nvr"}, {"A.nvr"}, {"b.nvr"}});
    // The sorted list is A, a, b, so forward from "A.nvr" passes through "a.nvr" and "b.nvr"
    // before coming back.
    EXPECT_EQ(walk(wheel, {"A.nvr"}, true, 3),
              (std::vector<std::string>{"a.nvr", "b.nvr", "A.nvr"}));
    EXPECT_EQ(walk(wheel, {"A.nvr"}, false, 3),
              (std::vector<std::string>{"b.nvr", "a.nvr", "A.nvr"}));
}

TEST(PresetWheel, EmptyListAndSinglePreset) {
    PresetWheel empty("Init Preset");
    empty.set_current({"A.nvr"});
    // With no presets, a step finds nothing in either direction and leaves the current preset
    // unchanged.
    EXPECT_EQ(empty.step(true), std::nullopt);
    EXPECT_EQ(empty.step(false), std::nullopt);
    EXPECT_EQ(empty.current(), (PresetPath{"A.nvr"}));

    const PresetWheel one = wheel_of({{"only.nvr"}});
    // A lone preset steps onto itself in both directions.
    EXPECT_EQ(walk(one, {"only.nvr"}, true, 2), (std::vector<std::string>{"only.nvr", "only.nvr"}));
    EXPECT_EQ(walk(one, {"only.nvr"}, false, 2),
              (std::vector<std::string>{"only.nvr", "only.nvr"}));
}

TEST(UnicodeLower, LowerCasesEveryScriptAndKeepsBrokenBytes) {
    using nivora::io::unicode_lower;
    // Letters are lowered, while spaces, digits and dots pass through unchanged.
    EXPECT_EQ(unicode_lower("Pad V1.NVR"), "pad v1.nvr");
    EXPECT_EQ(unicode_lower("\xC3\x80\xC3\x89\xC3\x9E"), "\xC3\xA0\xC3\xA9\xC3\xBE"); // ÀÉÞ
    EXPECT_EQ(unicode_lower("\xCE\xA3\xCE\x91"), "\xCF\x83\xCE\xB1");                 // ΣΑ
    EXPECT_EQ(unicode_lower("\xD0\x96\xD0\x81"), "\xD0\xB6\xD1\x91");                 // ЖЁ
    // Two input bytes become three output bytes, so the result can be longer than the input.
    EXPECT_EQ(unicode_lower("\xC4\xB0"), "i\xCC\x87");                                // İ
    EXPECT_EQ(unicode_lower("\xF0\x90\x90\x80"), "\xF0\x90\x90\xA8");                 // Deseret
    EXPECT_EQ(unicode_lower("\xC3\x97\xC3\x9F"), "\xC3\x97\xC3\x9F"); // × ß unchanged
    // Bytes that do not form valid UTF-8 pass through unchanged, while the ASCII letters around
    // them are still lowered.
    EXPECT_EQ(unicode_lower("A\xFF"
                            "B\xC3"),
              "a\xFF"
              "b\xC3");
}
