/*
 * Tests the preset folder scan and the background discovery built on it. scan_preset_folder turns
 * a folder into a tree of named nodes, each with its subfolders and preset files, which flatten()
 * and holds_presets() then summarise. PresetDiscovery runs that scan on its own thread: once at
 * construction and then once per period. It calls back after each scan, hands the newest tree to
 * take_newest(), and must stop quickly when destroyed.
 */
#include "framework/io/file/discovery.h"

#include "temp_folder.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

using nivora::io::PresetDiscovery;
using nivora::io::PresetFolderNode;
using nivora::io::scan_preset_folder;
using presets_test::TempFolder;

namespace {

// The extension list used by every scan here. The first test finds "Preset.NVR" and "d.Nvr" with
// it, so matching ignores case.
const std::vector<std::string> nvr = {"nvr"};

// Builds an expected node in field order: name, subfolders, files. This lets expected trees be
// written as nested calls.
PresetFolderNode node(std::string name, std::vector<PresetFolderNode> folders,
                      std::vector<std::string> files) {
    return PresetFolderNode{std::move(name), std::move(folders), std::move(files)};
}

} // namespace

TEST(ScanPresetFolder, FindsPresetsInRawNameOrderAndSkipsTheRest) {
    TempFolder temp;
    const auto root = temp.path() / "Presets";
    // Besides real presets, this list has a text file, a folder holding only a text file, and a
    // name that is nothing but the extension. The expected tree leaves out "notes.txt" and ".nvr".
    for (const char* file : {"b.nvr", "A.nvr", "Init Preset.nvr", "sub/c.nvr", "Preset.NVR",
                             "notes.txt", "sub/deeper/d.Nvr", "empty/readme.txt", ".nvr"}) {
        temp.write(std::filesystem::path("Presets") / file);
    }
    // A folder with nothing in it. The expected tree still keeps it, as an empty node.
    std::filesystem::create_directories(root / "fifo-like");
#ifndef _WIN32
    // A name that is not UTF-8, and links (Windows names are UTF-16; links need privileges).
    temp.write(std::filesystem::path("Presets") / "\xFF.nvr");
    // None of the three entries made in this block appear in the expected tree, so the scan skips
    // them.
    std::filesystem::create_symlink(root / "b.nvr", root / "link.nvr");
    std::filesystem::create_directory_symlink(root / "sub", root / "linked-sub");
#endif

    auto tree = scan_preset_folder(root, nvr);
    ASSERT_TRUE(tree) << tree.error();
    // Files are listed in raw byte order, so upper-case names come before "b.nvr". Folders come in
    // name order too, and are kept even when they hold no presets.
    const PresetFolderNode expected =
        node("Presets",
             {node("empty", {}, {}), node("fifo-like", {}, {}),
              node("sub", {node("deeper", {}, {"d.Nvr"})}, {"c.nvr"})},
             {"A.nvr", "Init Preset.nvr", "Preset.NVR", "b.nvr"});
    EXPECT_EQ(*tree, expected);
    EXPECT_TRUE(tree->holds_presets());
    // folders[0] is "empty". It holds only readme.txt, so it reports no presets.
    EXPECT_FALSE(tree->folders[0].holds_presets());
    // Six presets in all: the four top-level files, sub/c.nvr and sub/deeper/d.Nvr.
    EXPECT_EQ(nivora::io::flatten(*tree).size(), 6u);
}

TEST(ScanPresetFolder, MissingFolderIsEmptyOtherErrorsFail) {
    TempFolder temp;
    // A root that does not exist yields success with an empty tree, not an error.
    auto missing = scan_preset_folder(temp.path() / "nowhere" / "Presets", nvr);
    ASSERT_TRUE(missing);
    EXPECT_FALSE(missing->holds_presets());

    const auto file = temp.write("not-a-folder");
    // A path that runs through a regular file is also treated as a missing folder.
    auto under_file = scan_preset_folder(file / "Presets", nvr);
    ASSERT_TRUE(under_file);
    EXPECT_FALSE(under_file->holds_presets());

#ifndef _WIN32
    // Windows' runtime reports a name it cannot read (too long, forbidden characters) as not
    // found, which leaves no other error a test could cause there.
    auto too_long = scan_preset_folder(temp.path() / std::string(300, 'x'), nvr);
    // A single 300-character name is expected to fail with something other than not-found, so the
    // result is an error with a non-empty message.
    ASSERT_FALSE(too_long);
    EXPECT_FALSE(too_long.error().empty());
#endif
}

TEST(PresetDiscovery, ScansAtOnceAgainLaterAndStopsPromptly) {
    TempFolder temp;
    temp.write("a.nvr");
    std::atomic<int> scans{0};
    // Polls the shared count every 5 ms until it reaches `count` or 20 s pass. It returns whether
    // the count was reached, so a stalled scan thread fails the assertion instead of hanging the
    // test.
    const auto wait_for_scans = [&](int count) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (scans.load() < count && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return scans.load() >= count;
    };
    {
        // A 20 ms period, so later scans come quickly. The callback only counts scans.
        PresetDiscovery discovery(
            temp.path(), nvr, [&] { ++scans; }, std::chrono::milliseconds(20));
        ASSERT_TRUE(wait_for_scans(1));
        temp.write("sub/b.nvr");
        const int seen = scans.load();
        // Waits for two scans past the count seen after the write. One scan may already have been
        // under way before b.nvr existed, so only the second is sure to include it.
        ASSERT_TRUE(wait_for_scans(seen + 2));
        auto newest = discovery.take_newest();
        ASSERT_TRUE(newest.has_value());
        // a.nvr plus sub/b.nvr.
        EXPECT_EQ(nivora::io::flatten(*newest).size(), 2u);
    }

    // A long period does not hold up the owner that drops the module. The count is read before
    // the module exists: its first scan may come before the next line runs.
    const int seen = scans.load();
    // With a 60 s period, only the first scan, made at construction, can happen during the rest of
    // the test.
    auto discovery = std::make_unique<PresetDiscovery>(
        temp.path(), nvr, [&] { ++scans; }, std::chrono::seconds(60));
    ASSERT_TRUE(wait_for_scans(seen + 1));
    EXPECT_TRUE(discovery->take_newest().has_value());
    // take_newest() hands the tree over only once. No later scan has run, so a second call finds
    // nothing.
    EXPECT_FALSE(discovery->take_newest().has_value());
    const auto start = std::chrono::steady_clock::now();
    // Destruction must return well within 5 s although the next scan is 60 s away, so the thread's
    // wait has to be cut short.
    discovery.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}
