// clap.state-context/2 through the real plug-in binary: a preset save is a preset file, the
// other contexts save what clap.state saves, and every kind of blob loads through both loads.
#include "tests/host/environment.h"
#include "tests/integration/plugin_fixture.h"
#include "tests/preset_file_bytes.h"
#include "tests/presets/temp_folder.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <map>
#include <string>
#include <vector>

using namespace nivora::testing;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// An in-memory pair of CLAP streams over one string: out appends every byte it is handed and
// reports the full size as written, while in reads forward from position. Both streams carry this
// as ctx, so a copied or moved object would still point its streams at the original, and each
// object is used where it was made.
struct MemoryStreams {
    std::string data;
    std::size_t position = 0;
    clap_ostream_t out{this,
                       [](const clap_ostream_t* s, const void* buffer, uint64_t size) -> int64_t {
                           static_cast<MemoryStreams*>(s->ctx)->data.append(
                               static_cast<const char*>(buffer), size);
                           return static_cast<int64_t>(size);
                       }};
    clap_istream_t in{this, [](const clap_istream_t* s, void* buffer, uint64_t size) -> int64_t {
                          auto& self = *static_cast<MemoryStreams*>(s->ctx);
                          // The request is cut to what is left, so position never passes
                          // data.size() and the subtraction cannot wrap. For example, with 10
                          // bytes and position 8, a 4-byte read returns 2 and the next read
                          // returns 0, which marks the end of the stream.
                          const std::size_t n =
                              std::min<std::size_t>(size, self.data.size() - self.position);
                          // Nothing is copied on an empty read, so an exhausted or empty blob
                          // leaves buffer untouched.
                          if (n > 0) std::memcpy(buffer, self.data.data() + self.position, n);
                          self.position += n;
                          return static_cast<int64_t>(n);
                      }};
};

// The domains of a state blob, by name, in blob order.
std::vector<std::pair<std::string, std::string>> records(const std::string& blob) {
    // The blob is a run of 8-byte little-endian lengths: a version, then for each domain a name
    // length, the name, a payload length and the payload, closed by a zero name length. The pairs
    // come back in blob order, and a name that occurs twice gives two entries.
    std::vector<std::pair<std::string, std::string>> out;
    std::size_t at = 0;
    // Reads up to eight bytes least significant first and advances at. For example, bytes 05 00 00
    // 00 00 00 00 00 give 5. Past the end of the blob it returns 0, so a truncated blob ends the
    // loop below as if it had an end record.
    const auto length = [&]() -> std::uint64_t {
        std::uint64_t value = 0;
        for (int i = 0; i < 8 && at < blob.size(); ++i, ++at)
            value |= std::uint64_t{static_cast<unsigned char>(blob[at])} << (8 * i);
        return value;
    };
    // The first field is the version, which must be 0.
    EXPECT_EQ(length(), 0u); // version
    for (;;) {
        const std::uint64_t name_size = length();
        // A zero name length is the end record.
        if (name_size == 0) break;
        std::string name = blob.substr(at, name_size);
        at += name_size;
        const std::uint64_t payload_size = length();
        out.emplace_back(std::move(name), blob.substr(at, payload_size));
        at += payload_size;
    }
    // The end record must be the last thing in the blob.
    EXPECT_EQ(at, blob.size()) << "bytes after the end record";
    return out;
}

// When no domain has the name, the result is "(none)", so two blobs that both lack a domain still
// compare equal.
std::string record_named(const std::string& blob, const std::string& name) {
    for (const auto& [n, payload] : records(blob)) {
        if (n == name) return payload;
    }
    return "(none)";
}

// The fixture reaches the plug-in through clap.state, clap.state-context and clap.params. Each
// save and load below uses fresh streams and fails the test, without stopping it, when the plug-in
// reports failure.
class StateContextTest : public PluginTest {
  protected:
    const clap_plugin_state_t* state() { return extension<clap_plugin_state_t>(CLAP_EXT_STATE); }
    const clap_plugin_state_context_t* context() {
        return extension<clap_plugin_state_context_t>(CLAP_EXT_STATE_CONTEXT);
    }
    const clap_plugin_params_t* params() {
        return extension<clap_plugin_params_t>(CLAP_EXT_PARAMS);
    }

    // Returns whatever was written even when save fails, so a later comparison shows the partial
    // bytes.
    std::string save() {
        MemoryStreams streams;
        EXPECT_TRUE(state()->save(plugin, &streams.out));
        return streams.data;
    }
    std::string save(uint32_t context_type) {
        MemoryStreams streams;
        EXPECT_TRUE(context()->save(plugin, &streams.out, context_type));
        return streams.data;
    }
    // The result is the plug-in's own answer, taken before the main-thread tick runs.
    bool load(const std::string& blob) {
        MemoryStreams streams;
        streams.data = blob;
        const bool loaded = state()->load(plugin, &streams.in);
        plugin->on_main_thread(plugin); // the host load's follow-up tick
        return loaded;
    }
    bool load(const std::string& blob, uint32_t context_type) {
        MemoryStreams streams;
        streams.data = blob;
        const bool loaded = context()->load(plugin, &streams.in, context_type);
        plugin->on_main_thread(plugin);
        return loaded;
    }
    // Every parameter's value by name.
    std::map<std::string, double> values() {
        // Keyed by display name, so two parameters with the same name would leave only the last
        // one read.
        std::map<std::string, double> out;
        for (uint32_t i = 0; i < params()->count(plugin); ++i) {
            clap_param_info_t info{};
            EXPECT_TRUE(params()->get_info(plugin, i, &info));
            double value = 0;
            EXPECT_TRUE(params()->get_value(plugin, info.id, &value));
            out[info.name] = value;
        }
        return out;
    }
    // Host changes while inactive, by parameter name.
    void set(const std::map<std::string, double>& changes) {
        InputEvents in;
        // Only parameters whose names appear in changes get an event. A name in changes that
        // matches no parameter is dropped without any failure.
        for (uint32_t i = 0; i < params()->count(plugin); ++i) {
            clap_param_info_t info{};
            EXPECT_TRUE(params()->get_info(plugin, i, &info));
            const auto found = changes.find(info.name);
            if (found != changes.end()) in.add_param_value(info.id, found->second);
        }
        OutputEvents out;
        // Flushing applies the events outside of processing, and the main-thread tick that follows
        // lets whatever the flush queued for the main thread take effect before the next read.
        params()->flush(plugin, in.clap(), out.clap());
        plugin->on_main_thread(plugin);
    }
};

// dark_room gives different values for the four names it shares with bright_hall, so a load that
// left dark_room's values in place would show up in values().
const std::map<std::string, double> bright_hall = {{"Mix", 0.25},      {"Length", 0.75},
                                                   {"Tone", 0.9},      {"Rate", 12.5},
                                                   {"Wet Gain", -3.5}, {"Shimmer", 0.4}};
const std::map<std::string, double> dark_room = {
    {"Mix", 0.8}, {"Length", 0.2}, {"Tone", 0.1}, {"Rate", 2.0}};

} // namespace

// The project and duplicate contexts must write exactly the bytes that clap.state writes, and that
// blob holds the three domains in this order.
TEST_F(StateContextTest, ProjectAndDuplicateSavesAreTheStateSave) {
    create_and_init();
    ASSERT_NE(context(), nullptr);
    set(bright_hall);
    const std::string project = save();
    EXPECT_EQ(save(CLAP_STATE_CONTEXT_FOR_PROJECT), project);
    EXPECT_EQ(save(CLAP_STATE_CONTEXT_FOR_DUPLICATE), project);
    // A project holds every domain.
    std::vector<std::string> names;
    for (const auto& [name, payload] : records(project))
        names.push_back(name);
    EXPECT_THAT(names, ElementsAre("Fields", "PresetMeta", "Undo"));
    EXPECT_TRUE(host->logs.empty());
}

// A preset save must hold one domain, Fields, whose payload is the same as the project save's
// Fields. The whole blob must equal what preset_file_bytes builds from that payload.
TEST_F(StateContextTest, APresetSaveHoldsTheFieldsDomainAloneAsAPresetFileDoes) {
    create_and_init();
    set(bright_hall);
    const std::string preset = save(CLAP_STATE_CONTEXT_FOR_PRESET);
    const auto domains = records(preset);
    ASSERT_EQ(domains.size(), 1u);
    EXPECT_EQ(domains[0].first, "Fields");
    EXPECT_EQ(domains[0].second, record_named(save(), "Fields"));
    EXPECT_EQ(preset, preset_file_bytes(domains[0].second));
    EXPECT_THAT(preset, Not(HasSubstr("Undo")));
    EXPECT_THAT(preset, Not(HasSubstr("PresetMeta")));
}

// Each pass starts a fresh instance set to dark_room and loads the same preset, in turn through
// the preset context, plain clap.state and the project context. In all three the parameters must
// come from the preset while Undo and PresetMeta stay as the instance had them.
TEST_F(StateContextTest, APresetSaveLoadsBackThroughBothLoadsAndKeepsTheOtherDomains) {
    create_and_init();
    set(bright_hall);
    const std::string preset = save(CLAP_STATE_CONTEXT_FOR_PRESET);
    // Captured before destroy, so each pass compares against the values of the instance that made
    // the preset.
    const auto expected = values();
    destroy();

    for (int way = 0; way < 3; ++way) {
        SCOPED_TRACE(way);
        create_and_init();
        set(dark_room);
        const std::string before = save();
        // Cleared after the setup and the save, so the count and the empty-log check see only this
        // load's messages.
        host->clear();
        switch (way) {
        case 0:
            ASSERT_TRUE(load(preset, CLAP_STATE_CONTEXT_FOR_PRESET));
            break;
        case 1:
            ASSERT_TRUE(load(preset));
            break;
        case 2:
            ASSERT_TRUE(load(preset, CLAP_STATE_CONTEXT_FOR_PROJECT));
            break;
        }
        EXPECT_EQ(values(), expected);
        // Each load must ask for exactly one parameter rescan.
        EXPECT_EQ(host->count("params.rescan:1"), 1);
        EXPECT_TRUE(host->logs.empty());
        // The domains a preset does not hold are neither lost nor rewritten.
        const std::string after = save();
        EXPECT_EQ(record_named(after, "Undo"), record_named(before, "Undo"));
        EXPECT_EQ(record_named(after, "PresetMeta"), record_named(before, "PresetMeta"));
        EXPECT_EQ(record_named(after, "Fields"), record_named(preset, "Fields"));
        destroy();
    }
}

// As clap.state-context asks: loading a project's blob as a preset equals loading that
// project's preset save.
TEST_F(StateContextTest, AProjectLoadedAsAPresetTakesItsFieldsAlone) {
    // The project comes from an instance that loaded a preset, so its PresetMeta names one.
    presets_test::TempFolder with_preset, without_preset;
    // The first instance gets an "Init Preset.nvr" in this folder under PROGRAMDATA. The last test
    // shows that an instance loads that file at init, which gives its PresetMeta the preset's
    // name.
    const std::filesystem::path folder = with_preset.path() / "Vesk Audio" / "Nivora" / "Presets";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "Init Preset.nvr", std::ios::binary)
        << preset_file_bytes(R"({"parameters":{"3":40.0},"properties":{}})");
    set_environment("PROGRAMDATA", with_preset.path().string());
    create_and_init();
    set(bright_hall);
    const std::string project = save();
    ASSERT_THAT(record_named(project, "PresetMeta"), HasSubstr(R"("displayName":"Init Preset")"));
    const std::string preset = save(CLAP_STATE_CONTEXT_FOR_PRESET);
    destroy();

    // The second and third instances see an empty folder, so no init preset names their
    // PresetMeta, and before keeps the unnamed PresetMeta and this instance's own history.
    set_environment("PROGRAMDATA", without_preset.path().string());
    create_and_init();
    set(dark_room);
    const std::string before = save();
    ASSERT_TRUE(load(project, CLAP_STATE_CONTEXT_FOR_PRESET));
    const std::string as_preset = save();
    destroy();

    create_and_init();
    set(dark_room);
    ASSERT_TRUE(load(preset));
    // Whole blobs are compared: the project loaded in the preset context must leave exactly the
    // state that loading its preset save through clap.state leaves.
    EXPECT_EQ(save(), as_preset);
    EXPECT_EQ(record_named(as_preset, "Undo"), record_named(before, "Undo"));
    EXPECT_EQ(record_named(as_preset, "PresetMeta"), record_named(before, "PresetMeta"));
    EXPECT_EQ(record_named(as_preset, "Fields"), record_named(project, "Fields"));

    // Loaded for a project, the same blob brings its preset and history along.
    ASSERT_TRUE(load(project, CLAP_STATE_CONTEXT_FOR_PROJECT));
    EXPECT_EQ(save(), project);
    destroy();
    unset_environment("PROGRAMDATA");
}

TEST_F(StateContextTest, UnknownContextsAndNullStreamsFail) {
    create_and_init();
    set(bright_hall);
    const std::string preset = save(CLAP_STATE_CONTEXT_FOR_PRESET);
    set(dark_room);
    const auto kept = values();
    host->clear();
    // 0 and values above the three known contexts are refused. Save must write nothing and load
    // must read nothing, so position stays 0, and each call logs the same refusal, which gives two
    // lines per context type.
    for (uint32_t context_type : {0u, 4u, 99u, UINT32_MAX}) {
        MemoryStreams streams;
        EXPECT_FALSE(context()->save(plugin, &streams.out, context_type)) << context_type;
        EXPECT_TRUE(streams.data.empty()) << context_type;
        streams.data = preset;
        EXPECT_FALSE(context()->load(plugin, &streams.in, context_type)) << context_type;
        EXPECT_EQ(streams.position, 0u) << context_type;
        const std::string refusal = host_misbehaving("Received invalid parameter 'context_type " +
                                                     std::to_string(context_type) + "'");
        EXPECT_EQ(log_lines(), (std::vector<std::string>{refusal, refusal})) << context_type;
        host->clear();
    }
    // The tick after the refused loads would apply anything they had queued, so the unchanged
    // dark_room values show that none was.
    plugin->on_main_thread(plugin);
    EXPECT_EQ(values(), kept);
    // A null stream is refused in a valid context too, with one line naming the missing stream
    // type for each call.
    EXPECT_FALSE(context()->save(plugin, nullptr, CLAP_STATE_CONTEXT_FOR_PRESET));
    EXPECT_FALSE(context()->load(plugin, nullptr, CLAP_STATE_CONTEXT_FOR_PRESET));
    EXPECT_EQ(log_lines(),
              (std::vector<std::string>{
                  host_misbehaving("Plugin method was called with null clap_ostream pointer"),
                  host_misbehaving("Plugin method was called with null clap_istream pointer")}));
    // A blob that is no state fails in every context, as with clap.state.
    host->clear();
    // The first eight bytes of this text do not read as a zero version, so the load fails with the
    // same error that clap.state logs.
    MemoryStreams broken;
    broken.data = "not a state";
    EXPECT_FALSE(context()->load(plugin, &broken.in, CLAP_STATE_CONTEXT_FOR_PRESET));
    EXPECT_EQ(log_lines(), (std::vector<std::string>{std::to_string(CLAP_LOG_ERROR) +
                                                     ": Unsupported state version: must be 0"}));
}

// Written as "Init Preset.nvr" into a preset folder of its own, a preset save is what the next
// instance loads at init, through the preset module.
TEST_F(StateContextTest, APresetSaveIsAPresetFileThePresetModuleLoads) {
    // The first instance runs with an empty PROGRAMDATA folder, and the directory check below
    // shows that the folder exists once that instance is gone.
    presets_test::TempFolder temp;
    set_environment("PROGRAMDATA", temp.path().string());
    create_and_init();
    set(bright_hall);
    const std::string preset = save(CLAP_STATE_CONTEXT_FOR_PRESET);
    const auto expected = values();
    destroy();

    const std::filesystem::path folder = temp.path() / "Vesk Audio" / "Nivora" / "Presets";
    ASSERT_TRUE(std::filesystem::is_directory(folder));
    // The preset save is written unchanged as the file, and the next instance must pick up its
    // values at init without any load call.
    std::ofstream(folder / "Init Preset.nvr", std::ios::binary) << preset;
    create_and_init();
    EXPECT_EQ(values(), expected);
    // PresetMeta then names the file it came from.
    EXPECT_THAT(record_named(save(), "PresetMeta"), HasSubstr(R"("displayName":"Init Preset")"));
    EXPECT_TRUE(host->logs.empty());
    destroy();
    unset_environment("PROGRAMDATA");
}
