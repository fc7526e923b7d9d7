// The host's preset browser loads a preset file into an instance through clap.preset-load.
#include "preset_folder_fixture.h"
#include "tests/host/event_lists.h"
#include "tests/preset_file_bytes.h"

#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using nivora::testing::HostOptions;
using nivora::testing::preset_file_bytes;
using nivora::testing::preset_with;
using nivora::testing::TestHost;
using Lines = std::vector<std::string>;

class PresetLoadTest : public nivora::testing::PresetFolderTest {
  protected:
    void SetUp() override {
        PresetFolderTest::SetUp();
        // Written before the instance is created; the instance's starting values, Mix 0.1 and Rate
        // 1, match this file and are what the later checks compare against.
        write_preset("Init Preset.nvr", preset_with(0.1, 1));
        HostOptions options;
        // The host offers undo and preset-load so the plug-in has somewhere to report; TestHost
        // records each call as text.
        options.undo = true;
        options.preset_load = true;
        host = std::make_unique<TestHost>(options);
        const clap_plugin_factory_t* factory = library.factory();
        ASSERT_NE(factory, nullptr);
        plugin = factory->create_plugin(factory, host->clap(), "audio.vesk.nivora");
        ASSERT_NE(plugin, nullptr);
        ASSERT_TRUE(plugin->init(plugin));
        preset_load = static_cast<const clap_plugin_preset_load_t*>(
            plugin->get_extension(plugin, CLAP_EXT_PRESET_LOAD));
        ASSERT_NE(preset_load, nullptr);
        // Drops the calls made during creation and init, so counts and call lists see only what
        // each test does.
        host->clear();
    }
    void TearDown() override {
        if (plugin != nullptr) plugin->destroy(plugin);
        PresetFolderTest::TearDown();
    }

    double value(clap_id id) const {
        const auto* params = static_cast<const clap_plugin_params_t*>(
            plugin->get_extension(plugin, CLAP_EXT_PARAMS));
        // -1 lies outside the values the tests use, so a failed get_value also shows as a wrong
        // number.
        double out = -1.0;
        EXPECT_TRUE(params->get_value(plugin, id, &out));
        return out;
    }
    // The host's preset-load and undo calls since the last clear.
    Lines load_and_undo_calls() const {
        Lines lines;
        // Other host calls, such as params.request_flush, are counted separately and left out
        // here.
        for (const std::string& call : host->calls) {
            if (call.starts_with("preset_load.") || call.starts_with("undo."))
                lines.push_back(call);
        }
        return lines;
    }

    std::unique_ptr<TestHost> host;
    const clap_plugin_t* plugin = nullptr;
    const clap_plugin_preset_load_t* preset_load = nullptr;
};

TEST_F(PresetLoadTest, AListedPresetLoadsAtOnceAsOneUndoStepAndTheHostHearsTheValues) {
    // The compatibility ID must yield the same extension pointer.
    EXPECT_EQ(plugin->get_extension(plugin, CLAP_EXT_PRESET_LOAD_COMPAT), preset_load);
    const std::string file = write_preset("sub/A.nvr", preset_with(0.3, 3)).string();
    ASSERT_EQ(value(0), 0.1);

    EXPECT_TRUE(preset_load->from_location(plugin, CLAP_PRESET_DISCOVERY_LOCATION_FILE,
                                           file.c_str(), nullptr));
    EXPECT_EQ(value(0), 0.3);
    EXPECT_EQ(value(3), 3.0);
    // The load is one undo step, begin_change then change_made named "Change", followed by the
    // loaded notice with kind 0 for a file, the path and a null load key.
    EXPECT_EQ(load_and_undo_calls(), (Lines{"undo.begin_change", "undo.change_made:Change",
                                            "preset_load.loaded:0:" + file + ":null"}));

    // Inactive: the values wait for the host's flush, as after the editor's preset loads.
    EXPECT_EQ(host->count("params.request_flush"), 1);
    // Flushing with no input events is how the inactive instance hands its pending values to the
    // host.
    const auto* params =
        static_cast<const clap_plugin_params_t*>(plugin->get_extension(plugin, CLAP_EXT_PARAMS));
    nivora::testing::InputEvents in;
    nivora::testing::OutputEvents out;
    params->flush(plugin, in.clap(), out.clap());
    std::map<clap_id, double> sent;
    for (std::size_t i = 0; i < out.events.size(); ++i) {
        if (out.header(i).type != CLAP_EVENT_PARAM_VALUE) continue;
        const auto event = out.as<clap_event_param_value_t>(i);
        sent[event.param_id] = event.value;
    }
    // A missing id would read as 0 from the map, so these checks also prove each value was sent.
    EXPECT_EQ(sent[0], 0.3);
    EXPECT_EQ(sent[3], 3.0);
}

TEST_F(PresetLoadTest, APresetThatDoesNotLoadChangesNothingAndIsReportedOnce) {
    std::string cut = preset_with(0.3, 3);
    // The last 8 bytes are the zero length preset_file_bytes writes after the Fields domain, so
    // every value parses before the data ends.
    cut.resize(cut.size() - 8); // its values are complete, the blob's end marker is not
    write_preset("Cut.nvr", cut);
    write_preset("Broken.nvr", "not a preset");
    const std::string cut_file = (preset_folder() / "Cut.nvr").string();
    const std::string broken_file = (preset_folder() / "Broken.nvr").string();
    const std::string missing_file = (preset_folder() / "Missing.nvr").string();
    struct Case {
        const char* what;
        std::uint32_t kind;
        const char* location;
        std::string reported;
    };
    // Each reported line is "kind:location:load key:error code:message"; kind 1 is the plug-in
    // location with a null path, and code 2 against 0 separates a system error from a parse or
    // kind error.
    const Case cases[] = {
        {"values then a cut", CLAP_PRESET_DISCOVERY_LOCATION_FILE, cut_file.c_str(),
         "0:" + cut_file + ":null:0:Error loading preset file " + cut_file +
             ":\nUnexpected end of state data"},
        {"not a preset", CLAP_PRESET_DISCOVERY_LOCATION_FILE, broken_file.c_str(),
         "0:" + broken_file + ":null:0:Error loading preset file " + broken_file +
             ":\nUnsupported state version: must be 0"},
        {"missing", CLAP_PRESET_DISCOVERY_LOCATION_FILE, missing_file.c_str(),
         "0:" + missing_file + ":null:2:Error opening preset file " + missing_file +
             ":\nNo such file or directory"},
        {"inside the plug-in", CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr,
         "1:null:null:0:Preset location kind 1 is not supported: Nivora loads presets from "
         "files only"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared per case so each case must produce exactly one error report of its own.
        host->clear();
        EXPECT_FALSE(preset_load->from_location(plugin, c.kind, c.location, nullptr));
        plugin->on_main_thread(plugin); // nothing was left for a later tick either
        // Still the starting 0.1 and 1.0: a failed load applies none of the parsed values, even
        // for the cut file whose values are complete.
        EXPECT_EQ(value(0), 0.1);
        EXPECT_EQ(value(3), 1.0);
        // Only the error notice appears, so no undo step is opened for a failed load.
        EXPECT_EQ(load_and_undo_calls(), Lines{"preset_load.on_error:" + c.reported});
        EXPECT_EQ(host->count("params.request_flush"), 0);
    }
}

} // namespace
