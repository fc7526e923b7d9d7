// A host's preset browser indexes the preset folder through the discovery factory, without an
// instance.
#include "preset_folder_fixture.h"
#include "tests/host/preset_indexer.h"
#include "tests/preset_file_bytes.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using nivora::testing::preset_with;
using nivora::testing::PresetIndexer;
using Lines = std::vector<std::string>;

// Each preset the provider reads successfully ends its calls with this line, so the crawl
// expectations append it after the preset's own call.
constexpr const char* plugin_line = "plugin:clap:audio.vesk.nivora";

class PresetDiscoveryTest : public nivora::testing::PresetFolderTest {
  protected:
    void SetUp() override {
        PresetFolderTest::SetUp();
        ASSERT_NE(library.factory(), nullptr); // clap_entry.init
        // Taken from the same entry whose plug-in factory the line above checked, so each test
        // either starts with a non-null discovery factory or stops in SetUp.
        factory = static_cast<const clap_preset_discovery_factory_t*>(
            library.entry().get_factory(CLAP_PRESET_DISCOVERY_FACTORY_ID));
        ASSERT_NE(factory, nullptr);
    }
    void TearDown() override {
        // Runs before the base TearDown and before the library member is destroyed, so the
        // provider's code is still loaded; tests that destroy the provider themselves set it back
        // to null to avoid a second destroy.
        if (provider != nullptr) provider->destroy(provider);
        PresetFolderTest::TearDown();
    }

    // The provider, created and initialised for `indexer`.
    const clap_preset_discovery_provider_t* start() {
        provider = factory->create(factory, indexer.clap(), "audio.vesk.nivora.presets");
        // EXPECT rather than ASSERT, because gtest's fatal assertions compile only in functions
        // returning void.
        EXPECT_NE(provider, nullptr);
        EXPECT_TRUE(provider->init(provider));
        return provider;
    }
    // "<relative path> <returned> <calls...>" per crawled file.
    Lines crawl() const {
        Lines lines;
        // Each crawled file becomes one line such as "A.nvr true | preset:A:null |
        // plugin:clap:audio.vesk.nivora"; the expected lists are in byte order of the relative
        // paths, so this loop must yield them in that order.
        for (const auto& [path, metadata] : indexer.crawl(provider)) {
            std::string line = path + (metadata.returned ? " true" : " false");
            for (const std::string& call : metadata.calls)
                line += " | " + call;
            lines.push_back(line);
        }
        return lines;
    }
    std::string in_folder(const std::string& relative) const {
        // Error messages quote the absolute path, so expectations build it from the same
        // preset_folder the fixture uses.
        return (preset_folder() / relative).string();
    }

    const clap_preset_discovery_factory_t* factory = nullptr;
    // Receives the provider's declarations during init and the metadata calls during crawls; its
    // filetypes and locations stay filled until a test clears them.
    PresetIndexer indexer;
    const clap_preset_discovery_provider_t* provider = nullptr;
};

TEST_F(PresetDiscoveryTest, OneProviderDeclaresThePresetFolderAndTheFileType) {
    const clap_plugin_entry_t& entry = library.entry();
    EXPECT_EQ(entry.get_factory(CLAP_PRESET_DISCOVERY_FACTORY_ID_COMPAT), factory);
    EXPECT_NE(entry.get_factory(CLAP_PLUGIN_FACTORY_ID), nullptr);
    EXPECT_EQ(factory->count(factory), 1u);
    const clap_preset_discovery_provider_descriptor_t* d = factory->get_descriptor(factory, 0);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->clap_version.major, 1u);
    EXPECT_STREQ(d->id, "audio.vesk.nivora.presets");
    EXPECT_STREQ(d->name, "Nivora presets");
    EXPECT_STREQ(d->vendor, "Vesk Audio");
    EXPECT_EQ(factory->get_descriptor(factory, 1), nullptr);
    // A plug-in ID is not a provider ID, so create must refuse it.
    EXPECT_EQ(factory->create(factory, indexer.clap(), "audio.vesk.nivora"), nullptr);

    provider = factory->create(factory, indexer.clap(), d->id);
    ASSERT_NE(provider, nullptr);
    // desc must be the very descriptor pointer that get_descriptor returned.
    EXPECT_EQ(provider->desc, d);
    EXPECT_TRUE(indexer.filetypes.empty()); // nothing before init
    EXPECT_TRUE(provider->init(provider));
    // init declares exactly one file type and one location, both into the indexer passed to
    // create.
    ASSERT_EQ(indexer.filetypes.size(), 1u);
    EXPECT_EQ(indexer.filetypes[0].name, "Nivora preset");
    EXPECT_EQ(indexer.filetypes[0].extension, "nvr");
    ASSERT_EQ(indexer.locations.size(), 1u);
    const auto& location = indexer.locations[0];
    EXPECT_EQ(location.flags, static_cast<std::uint32_t>(CLAP_PRESET_DISCOVERY_IS_USER_CONTENT));
    EXPECT_EQ(location.kind, static_cast<std::uint32_t>(CLAP_PRESET_DISCOVERY_LOCATION_FILE));
    // The declared location is the folder derived from the PROGRAMDATA the fixture set, so the
    // provider follows the environment.
    EXPECT_EQ(location.location, preset_folder().string());
    EXPECT_FALSE(location.name.empty());
}

TEST_F(PresetDiscoveryTest, EveryPresetFileIsListedWithItsNameOrItsError) {
    // The files cover the root and nested folders, a name with an extra dot, a file name that is
    // not UTF-8, an unreadable blob, a wrong extension and a dangling symlink.
    write_preset("Init Preset.nvr", preset_with(0.1, 1));
    write_preset("sub/Two.dots.nvr", preset_with(0.2, 2));
    write_preset("sub/deeper/Deep.nvr", preset_with(0.3, 3));
    write_preset("Caf\xE9.nvr", preset_with(0.4, 4)); // Latin-1: not UTF-8
    write_preset("Broken.nvr", "not a preset");
    // Valid bytes, yet absent from the expected list: only the declared extension is crawled.
    write_preset("notes.txt", preset_with(0.5, 5));
    // Gone.nvr matches the extension but its target does not exist, so it is listed with an
    // opening error instead of being skipped.
    fs::create_symlink(preset_folder() / "nowhere", preset_folder() / "Gone.nvr");
    start();

    // The preset name is the file name without only its last extension ("Two.dots"); subfolders
    // are searched; Broken.nvr's first 8 bytes "not a pr" are read as a nonzero version; the error
    // number is the system's code for its message, 0 for a parse error; the non-UTF-8 name comes
    // back with a different byte sequence in place of the invalid byte.
    EXPECT_EQ(crawl(),
              (Lines{
                  "Broken.nvr false | error:0:Error loading preset file " +
                      in_folder("Broken.nvr") + ":\nUnsupported state version: must be 0",
                  "Caf\xE9.nvr true | preset:Caf\xEF\xBF\xBD:null | " + std::string(plugin_line),
                  "Gone.nvr false | error:2:Error opening preset file " + in_folder("Gone.nvr") +
                      ":\nNo such file or directory",
                  "Init Preset.nvr true | preset:Init Preset:null | " + std::string(plugin_line),
                  "sub/Two.dots.nvr true | preset:Two.dots:null | " + std::string(plugin_line),
                  "sub/deeper/Deep.nvr true | preset:Deep:null | " + std::string(plugin_line),
              }));
}

TEST_F(PresetDiscoveryTest, AnEmptyOrMissingFolderIsDeclaredAndListsNothing) {
    for (const bool exists : {true, false}) {
        SCOPED_TRACE(exists ? "empty folder" : "missing folder");
        std::error_code ignored;
        // The error_code overload keeps the removal from throwing when the folder is already gone.
        fs::remove_all(preset_folder(), ignored);
        if (exists) fs::create_directories(preset_folder());
        // start() declares the location again on each pass, so the list is emptied to check
        // exactly one declaration per provider.
        indexer.locations.clear();
        start();
        ASSERT_EQ(indexer.locations.size(), 1u);
        EXPECT_EQ(indexer.locations[0].location, preset_folder().string());
        EXPECT_EQ(crawl(), Lines{});
        EXPECT_EQ(fs::exists(preset_folder()), exists); // indexing creates nothing
        // Each pass destroys its own provider and nulls the pointer, so the next start gets a
        // fresh one and TearDown does not destroy it twice.
        provider->destroy(provider);
        provider = nullptr;
    }
}

TEST_F(PresetDiscoveryTest, AFileTheUserMayNotReadReportsTheSystemsError) {
    // Root ignores file modes, so the read would succeed and the expected error could not appear.
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not stop root";
    const fs::path file = write_preset("Locked.nvr", preset_with(0.1, 1));
    // With every permission bit cleared, opening fails with the system's permission error, code
    // 13.
    fs::permissions(file, fs::perms::none);
    start();
    EXPECT_EQ(crawl(), Lines{"Locked.nvr false | error:13:Error opening preset file " +
                             file.string() + ":\nPermission denied"});
}

TEST_F(PresetDiscoveryTest, TheProviderStopsWhenTheReceiverSaysSoAndReadsOnlyFiles) {
    const std::string file = write_preset("A.nvr", preset_with(0.1, 1)).string();
    start();
    // With true as the last argument (the case named stopped), only the preset call is recorded:
    // the plugin line that follows it in a crawl is absent, while the provider still returns true.
    const auto stopped =
        PresetIndexer::metadata(provider, CLAP_PRESET_DISCOVERY_LOCATION_FILE, file.c_str(), true);
    EXPECT_TRUE(stopped.returned);
    EXPECT_EQ(stopped.calls, Lines{"preset:A:null"});

    const auto inside =
        PresetIndexer::metadata(provider, CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr);
    // A location inside the plug-in, passed with a null path, is rejected with code 0 and a
    // message naming kind 1, and the call returns false.
    EXPECT_FALSE(inside.returned);
    EXPECT_EQ(inside.calls, Lines{"error:0:Preset location kind 1 is not supported: Nivora "
                                  "reads presets from files only"});
}

} // namespace
