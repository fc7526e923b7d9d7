// Presets and undo through the plug-in's C interface: a host creates instances through the
// entry, the test plays the editor at the tick's message channel, and the host saves and loads
// projects and undoes and redoes through "clap.undo/4" and "clap.undo_delta/4".
#include "platform/fake/fake_menu_and_dialog.h"
#include "plugin/entry.h"
#include "plugin/plugin_instance.h"
#include "product/params/param_table.h"
#include "product/presets/factory_presets.h"
#include "shell/main_thread/main_thread.h"
#include "shell/presets/preset_platform.h"
#include "shell/undo/undo_delta.h"
#include "temp_folder.h"
#include "tests/host/event_lists.h"
#include "tests/host/test_host.h"
#include "tests/preset_file_bytes.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using nivora::shell::EditorEvent;
using nivora::shell::EditorHostHooks;
using nivora::state::Bytes;
using nivora::testing::HostOptions;
using nivora::testing::preset_with;
using nivora::testing::TestHost;
using Lines = std::vector<std::string>;

// The editor as the tick sees it: always open, keeping every event.
class RecordingEditor final : public EditorHostHooks {
  public:
    // The vector is shared with the fixture, so the test can still read each dispatched event
    // after the tick state takes ownership of this editor.
    explicit RecordingEditor(std::shared_ptr<std::vector<EditorEvent>> events)
        : events_(std::move(events)) {}
    // Always true, so every tick treats the editor as open and hands its events to dispatch_event.
    bool web_view_exists() const override { return true; }
    void dispatch_event(const EditorEvent& event) override { events_->push_back(event); }

  private:
    // The same vector as the fixture's `events`; every instance created by the fixture appends to
    // it.
    std::shared_ptr<std::vector<EditorEvent>> events_;
};

// The host's "clap.undo/4" in front of a TestHost: keeps every call and every delta.
class UndoHost {
  public:
    // host_ starts as a copy of the inner TestHost's clap_host_t, so every field except
    // get_extension still reaches TestHost. The callbacks are captureless lambdas that only get a
    // clap_host_t pointer, so they find this object through the static slot in current(). Only one
    // UndoHost should exist at a time: the newest one constructed takes the slot.
    explicit UndoHost(TestHost& inner) : inner_(inner), host_(*inner.clap()) {
        current() = this;
        // Hands out this object's undo table for CLAP_EXT_UNDO and forwards any other id to the
        // inner host, so logging, preset_load and tail still reach TestHost.
        host_.get_extension = [](const clap_host_t*, const char* id) -> const void* {
            UndoHost& self = *current();
            if (std::strcmp(id, CLAP_EXT_UNDO) == 0) return &self.undo_;
            return self.inner_.clap()->get_extension(self.inner_.clap(), id);
        };
        // begin_change and cancel_change are only recorded by name, so tests can compare the order
        // of calls.
        undo_.begin_change = [](const clap_host_t*) { current()->calls.push_back("begin_change"); };
        undo_.cancel_change = [](const clap_host_t*) {
            current()->calls.push_back("cancel_change");
        };
        // Records "change_made:" plus the change's name and copies the delta's bytes, so a test
        // can later pass them back to the plug-in's undo or redo. The final flag is not looked at.
        undo_.change_made = [](const clap_host_t*, const char* name, const void* delta, size_t size,
                               bool) {
            current()->calls.push_back(std::string("change_made:") + name);
            const auto* bytes = static_cast<const std::uint8_t*>(delta);
            current()->deltas.emplace_back(bytes, bytes + size);
        };
    }
    // Empties the static slot that the constructor filled.
    ~UndoHost() { current() = nullptr; }
    const clap_host_t* clap() const { return &host_; }

    // Undo callbacks in the order they arrived, e.g. "begin_change" then "change_made:Change".
    Lines calls;
    // One copy per change_made, in the same order as the matching entries in `calls`.
    std::vector<Bytes> deltas;

  private:
    // A function-local static gives one process-wide slot that the captureless callbacks can
    // reach.
    static UndoHost*& current() {
        static UndoHost* host = nullptr;
        return host;
    }
    TestHost& inner_;
    clap_host_t host_;
    // Value-initialised, so every callback is null until the constructor fills it in.
    clap_host_undo_t undo_{};
};

// One string serves as the output stream on save and as the input stream on load. Both streams set
// ctx to `this`, so an object must not be copied: the copy's ctx would still point at the source
// object.
struct MemoryStreams {
    std::string data;
    std::size_t position = 0;
    // Appends the whole buffer and reports every byte as written.
    clap_ostream_t out{this,
                       [](const clap_ostream_t* s, const void* buffer, uint64_t size) -> int64_t {
                           auto& self = *static_cast<MemoryStreams*>(s->ctx);
                           self.data.append(static_cast<const char*>(buffer), size);
                           return static_cast<int64_t>(size);
                       }};
    // Serves bytes from `position` and never reads past the end. For example, with 10 bytes,
    // position 8 and a request for 4, it copies 2 and position becomes 10; the next read returns
    // 0, which marks the end of the stream.
    clap_istream_t in{this, [](const clap_istream_t* s, void* buffer, uint64_t size) -> int64_t {
                          auto& self = *static_cast<MemoryStreams*>(s->ctx);
                          const std::size_t count =
                              std::min<std::size_t>(size, self.data.size() - self.position);
                          std::memcpy(buffer, self.data.data() + self.position, count);
                          self.position += count;
                          return static_cast<int64_t>(count);
                      }};
};

// Each test gets a temporary folder. PROGRAMDATA and XDG_CONFIG_HOME point into it, so the presets
// and configuration the plug-in touches stay there. The fixture also installs a fake menu and a
// fake save dialog. The entry is initialised in SetUp and shut down in TearDown, after each
// plug-in that create() made has been destroyed.
class PresetsIntegrationTest : public ::testing::Test {
  protected:
    // The environment and the platform services are set before entry_init and before any create(),
    // so both already see them.
    void SetUp() override {
        // The scan threads ask for callbacks: only the atomic count may see it.
        host.record_calls = false;
        ::setenv("PROGRAMDATA", temp.path().c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (temp.path() / "config").c_str(), 1);
        // The menu and dialog are the fixture's fakes: tests set `choose` and `answer` and read
        // `shown`. open_folder succeeds without doing anything. editor_window returns the handle
        // 7, which the first test expects as the menu's parent_window.
        nivora::shell::PresetPlatform services;
        services.menu = menu;
        services.save_dialog = dialog;
        services.open_folder = [](const fs::path&) -> nivora::Result<nivora::Unit> {
            return nivora::Unit{};
        };
        services.editor_window = [](nivora::shell::MainThread&) -> std::uintptr_t { return 7; };
        nivora::shell::set_preset_platform_for_tests(services);
        // ASSERT stops the test if the entry fails to initialise. The factory is only fetched
        // after a successful init.
        ASSERT_TRUE(nivora::plugin::entry_init("nivora-test"));
        factory = static_cast<const clap_plugin_factory_t*>(
            nivora::plugin::entry_get_factory(CLAP_PLUGIN_FACTORY_ID));
    }

    // Plug-ins are destroyed before entry_deinit. The platform override and the variables are then
    // cleared, so the next test starts from its own SetUp.
    void TearDown() override {
        for (const clap_plugin_t* p : plugins)
            p->destroy(p);
        nivora::plugin::entry_deinit();
        nivora::shell::set_preset_platform_for_tests(std::nullopt);
        ::unsetenv("PROGRAMDATA");
        ::unsetenv("XDG_CONFIG_HOME");
    }

    // The folder under `temp` where the tests expect the plug-in's presets; write_preset writes
    // under this same relative path.
    fs::path preset_folder() const { return temp.path() / "Vesk Audio" / "Nivora" / "Presets"; }
    void write_preset(const fs::path& relative, const std::string& bytes) {
        temp.write(fs::path("Vesk Audio") / "Nivora" / "Presets" / relative, bytes);
    }
    // Returns the absolute path as text, which the host-load tests pass to preset_load as a file
    // location.
    std::string write_preset_file(const fs::path& relative, const std::string& bytes) {
        write_preset(relative, bytes);
        return (preset_folder() / relative).string();
    }

    // A new instance, initialised, its first scan taken over, with the editor played here.
    const clap_plugin_t* create(const clap_host_t* clap_host) {
        // The count is taken before creation, so the wait below only ends on a request made after
        // this instance appeared. After 5 seconds it goes on anyway and the later checks decide
        // the test. The final on_main_thread runs that requested callback, which takes over the
        // first scan's result.
        const int callbacks = host.callback_requests.load();
        const clap_plugin_t* plugin = factory->create_plugin(
            factory, clap_host, factory->get_plugin_descriptor(factory, 0)->id);
        // Recorded before init, so TearDown destroys the instance even if init fails.
        plugins.push_back(plugin);
        EXPECT_TRUE(plugin->init(plugin));
        // All instances share one events vector, so tests that switch instances clear it first.
        main(plugin).tick_state.install_editor_host(std::make_unique<RecordingEditor>(events));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (host.callback_requests.load() <= callbacks &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        plugin->on_main_thread(plugin);
        return plugin;
    }

    // Reaches the PluginInstance through plugin_data, so it only works for plug-ins made by this
    // entry's factory.
    static nivora::shell::MainThread& main(const clap_plugin_t* plugin) {
        return *static_cast<nivora::plugin::PluginInstance*>(plugin->plugin_data)->main_thread;
    }
    // The editor sends `messages`; the host then runs its main-thread callback.
    void send(const clap_plugin_t* plugin, const Lines& messages) {
        // Messages are queued in order and then handled by a single main-thread callback;
        // {previous, previous} therefore steps back twice within one tick.
        for (const auto& text : messages)
            main(plugin).tick_state.post_editor_message(text);
        plugin->on_main_thread(plugin);
    }
    // Returns -1.0 if get_value fails, and the EXPECT records the failure.
    double value(const clap_plugin_t* plugin, clap_id id) {
        const auto* params = static_cast<const clap_plugin_params_t*>(
            plugin->get_extension(plugin, CLAP_EXT_PARAMS));
        double out = -1.0;
        EXPECT_TRUE(params->get_value(plugin, id, &out));
        return out;
    }
    // The detail of the newest event named `name`.
    std::string last(const std::string& name) const {
        // Searches newest first. An event with no detail gives "", while a name that never appears
        // gives "(none)", so the two cases compare differently.
        for (auto it = events->rbegin(); it != events->rend(); ++it) {
            if (it->name == name) return it->detail.value_or("");
        }
        return "(none)";
    }
    // The base value the editor was last sent for `id`, as its JSON text.
    std::string editor_base(clap_id id) const {
        // For id 3 the prefix is {"id":3,"base": and the text up to the next comma is returned, so
        // a detail of {"id":3,"base":3.0,...} gives "3.0". This relies on "base" following "id"
        // directly; with no comma left, find returns npos and the rest of the detail is returned.
        const std::string prefix = R"({"id":)" + std::to_string(id) + R"(,"base":)";
        for (auto it = events->rbegin(); it != events->rend(); ++it) {
            const std::string detail = it->detail.value_or("");
            if (it->name != "VeskPlugin__ParameterValue" || !detail.starts_with(prefix)) continue;
            const std::string rest = detail.substr(prefix.size());
            return rest.substr(0, rest.find(','));
        }
        return "(none)";
    }
    // The state extension writes the whole project into a fresh string, which is returned as the
    // project.
    std::string save(const clap_plugin_t* plugin) {
        const auto* state =
            static_cast<const clap_plugin_state_t*>(plugin->get_extension(plugin, CLAP_EXT_STATE));
        MemoryStreams streams;
        EXPECT_TRUE(state->save(plugin, &streams.out));
        return streams.data;
    }
    // on_main_thread runs after load so the tick can publish the loaded state to the editor before
    // the test reads the events.
    void load(const clap_plugin_t* plugin, const std::string& project) {
        const auto* state =
            static_cast<const clap_plugin_state_t*>(plugin->get_extension(plugin, CLAP_EXT_STATE));
        MemoryStreams streams;
        streams.data = project;
        EXPECT_TRUE(state->load(plugin, &streams.in));
        plugin->on_main_thread(plugin);
    }

    // Declared first, so it exists before SetUp points the environment at it, and it is removed
    // only after the other members are destroyed.
    presets_test::TempFolder temp;
    // Logging, preset_load and tail are switched on because the tests read host.logs, the
    // preset_load.loaded count and tail_changes.
    TestHost host{[] {
        HostOptions options;
        options.log = true;
        options.preset_load = true;
        options.tail = true;
        return options;
    }()};
    std::shared_ptr<nivora::platform::FakeNativeMenu> menu =
        std::make_shared<nivora::platform::FakeNativeMenu>();
    std::shared_ptr<nivora::platform::FakeSaveDialog> dialog =
        std::make_shared<nivora::platform::FakeSaveDialog>();
    std::shared_ptr<std::vector<EditorEvent>> events = std::make_shared<std::vector<EditorEvent>>();
    const clap_plugin_factory_t* factory = nullptr;
    // Every instance made by create(); TearDown destroys them all.
    std::vector<const clap_plugin_t*> plugins;
};

// Builds the expected PresetMeta detail, e.g. meta("A.nvr", "A", false) gives
// {"pathInPresetDir":"A.nvr","displayName":"A","dirty":false}. Nothing is escaped, so the path and
// name must contain no quotes or backslashes.
std::string meta(const std::string& path, const std::string& name, bool dirty) {
    return R"({"pathInPresetDir":")" + path + R"(","displayName":")" + name + R"(","dirty":)" +
           (dirty ? "true" : "false") + "}";
}

constexpr const char* next = R"({"type":"LoadNextPreset","forward":true})";
constexpr const char* previous = R"({"type":"LoadNextPreset","forward":false})";

} // namespace

// The checks below read preset_with's first value back as parameter 0 and its second as parameter
// 3.
TEST_F(PresetsIntegrationTest, PresetsAreSteppedPickedSavedAndSurviveAProject) {
    write_preset("Init Preset.nvr", preset_with(0.1, 1));
    write_preset("A.nvr", preset_with(0.3, 3));
    write_preset("sub/c.nvr", preset_with(0.6, 6));
    const clap_plugin_t* plugin = create(host.clap());
    EXPECT_TRUE(fs::is_directory(preset_folder()));
    EXPECT_EQ(value(plugin, 0), 0.1); // the Init Preset, loaded by init

    // From the Init Preset, next reaches A.nvr. Two previous steps from A.nvr end at sub/c.nvr,
    // whose name is shown without its folder.
    send(plugin, {next});
    EXPECT_EQ(value(plugin, 0), 0.3);
    EXPECT_EQ(last("StateDomain_PresetMeta"), meta("A.nvr", "A", false));
    send(plugin, {previous, previous});
    EXPECT_EQ(value(plugin, 0), 0.6);
    EXPECT_EQ(last("StateDomain_PresetMeta"), meta("sub/c.nvr", "c", false));

    // The fake menu picks the item "PRESET:A.nvr" when it is shown. It must be shown once, under
    // the window handle 7 that editor_window returns.
    menu->choose = "PRESET:A.nvr";
    send(plugin, {R"({"type":"OpenPresetSelection","x":3,"y":4})"});
    EXPECT_EQ(value(plugin, 3), 3.0);
    ASSERT_EQ(menu->shown.size(), 1u);
    EXPECT_EQ(menu->shown[0].parent_window, 7u);

    send(plugin, {R"({"type":"SetParameterValue","id":3,"base":12.5})"});
    EXPECT_EQ(last("StateDomain_PresetMeta"), meta("A.nvr", "A", true));
    // The dialog answers with a .txt name, yet the file is written as Mine.nvr, and that file
    // becomes the clean current preset.
    dialog->answer = std::optional<fs::path>(preset_folder() / "Mine.txt");
    send(plugin, {R"({"type":"SavePreset"})"});
    EXPECT_TRUE(fs::exists(preset_folder() / "Mine.nvr"));
    EXPECT_EQ(last("StateDomain_PresetMeta"), meta("Mine.nvr", "Mine", false));
    send(plugin, {R"({"type":"SetParameterValue","id":3,"base":20})"});
    EXPECT_EQ(last("StateDomain_PresetMeta"), meta("Mine.nvr", "Mine", true));

    // The project keeps the values, the preset and its clean state, and the history.
    const std::string project = save(plugin);
    // A second instance on the same host. Events are cleared after it is created, so last() only
    // sees what the project load produced.
    const clap_plugin_t* restored = create(host.clap());
    events->clear();
    load(restored, project);
    EXPECT_EQ(value(restored, 3), 20.0);
    EXPECT_EQ(last("StateDomain_PresetMeta"), meta("Mine.nvr", "Mine", true));
    // Setting 12.5 again, the value stored in Mine.nvr, makes the preset clean: dirty follows a
    // comparison of values, not the mere fact of an edit.
    send(restored, {R"({"type":"SetParameterValue","id":3,"base":12.5})"});
    EXPECT_EQ(last("StateDomain_PresetMeta"), meta("Mine.nvr", "Mine", false));
    // Undo walks 12.5 back to 20 and then to 12.5 again, the value from before 20 was set on the
    // first instance. The history therefore came with the project, and saving the preset added no
    // step to it.
    send(restored, {R"({"type":"Undo"})", R"({"type":"Undo"})"});
    EXPECT_EQ(value(restored, 3), 12.5);
    send(restored, {R"({"type":"Undo"})"});
    EXPECT_EQ(value(restored, 3), 3.0); // the value A came with
    EXPECT_EQ(last("StateDomain_PresetMeta"), meta("A.nvr", "A", false));
    EXPECT_EQ(main(restored).tick_state.errors.pending().size(), 0u);
}

// The default host has no undo extension. The plug-in still offers undo_delta but does not offer
// CLAP_EXT_UNDO.
TEST_F(PresetsIntegrationTest, EditorUndoAndRedoWithoutAHostUndoExtension) {
    const clap_plugin_t* plugin = create(host.clap());
    const auto* delta = static_cast<const clap_plugin_undo_delta_t*>(
        plugin->get_extension(plugin, CLAP_EXT_UNDO_DELTA));
    ASSERT_NE(delta, nullptr);
    EXPECT_EQ(plugin->get_extension(plugin, CLAP_EXT_UNDO), nullptr);

    // One gesture spread over two ticks: since a single Undo empties the history and goes back to
    // 0.5, both values form one step.
    send(plugin, {R"({"type":"BeginParameterGesture","id":0})",
                  R"({"type":"SetParameterValue","id":0,"base":0.2})"});
    send(plugin, {R"({"type":"SetParameterValue","id":0,"base":0.3})",
                  R"({"type":"EndParameterGesture","id":0})"});
    EXPECT_EQ(last("StateDomain_Undo"), R"({"canUndo":true,"canRedo":false})");
    send(plugin, {R"({"type":"Undo"})"});
    EXPECT_EQ(value(plugin, 0), 0.5);
    EXPECT_EQ(last("StateDomain_Undo"), R"({"canUndo":false,"canRedo":true})");
    send(plugin, {R"({"type":"Redo"})"});
    EXPECT_EQ(value(plugin, 0), 0.3);
    // After a redo with no preset loaded, the path is null, the name is empty and the state counts
    // as dirty.
    EXPECT_EQ(last("StateDomain_PresetMeta"),
              R"({"pathInPresetDir":null,"displayName":"","dirty":true})");
}

TEST_F(PresetsIntegrationTest, AHostWithTheUndoExtensionUndoesAndRedoesThroughDeltas) {
    write_preset("Init Preset.nvr", preset_with(0.1, 1));
    write_preset("A.nvr", preset_with(0.3, 3));
    UndoHost undo_host(host);
    const clap_plugin_t* plugin = create(undo_host.clap());
    // Loading the Init Preset during init reports nothing to the host's undo.
    EXPECT_TRUE(undo_host.calls.empty()); // the Init Preset is no change
    const auto* ext = static_cast<const clap_plugin_undo_delta_t*>(
        plugin->get_extension(plugin, CLAP_EXT_UNDO_DELTA));
    clap_undo_delta_properties_t properties{};
    ext->get_delta_properties(plugin, &properties);
    EXPECT_TRUE(properties.has_delta);
    EXPECT_TRUE(properties.are_deltas_persistent);
    EXPECT_EQ(properties.format_version, 1u);
    EXPECT_TRUE(ext->can_use_delta_format_version(plugin, 1));
    EXPECT_FALSE(ext->can_use_delta_format_version(plugin, 2));

    // One preset step plus one gesture over two ticks give exactly two host changes, each opened
    // by begin_change and each named "Change".
    send(plugin, {next});
    send(plugin, {R"({"type":"BeginParameterGesture","id":3})",
                  R"({"type":"SetParameterValue","id":3,"base":8})"});
    send(plugin, {R"({"type":"EndParameterGesture","id":3})"});
    EXPECT_EQ(undo_host.calls,
              (Lines{"begin_change", "change_made:Change", "begin_change", "change_made:Change"}));
    ASSERT_EQ(undo_host.deltas.size(), 2u);

    // The host undoes both changes (it sets the parameters itself) and the preset follows.
    EXPECT_TRUE(ext->undo(plugin, 1, undo_host.deltas[1].data(), undo_host.deltas[1].size()));
    EXPECT_TRUE(ext->undo(plugin, 1, undo_host.deltas[0].data(), undo_host.deltas[0].size()));
    host.clear();
    plugin->on_main_thread(plugin);
    EXPECT_EQ(last("StateDomain_Undo"), R"({"canUndo":false,"canRedo":true})");
    EXPECT_EQ(last("StateDomain_PresetMeta").find(R"("displayName":"Init Preset")") !=
                  std::string::npos,
              true);

    // Refused: a delta that does not decode, and a null delta with a size.
    Bytes version_two = undo_host.deltas[0];
    // Changing only the first byte to 2 is enough for redo to refuse the delta.
    version_two[0] = 2;
    EXPECT_FALSE(ext->redo(plugin, 1, version_two.data(), version_two.size()));
    EXPECT_FALSE(ext->redo(plugin, 1, nullptr, 4));
    // Only the null pointer is logged; the refused version-two delta adds no log entry.
    ASSERT_EQ(host.logs.size(), 1u);
    EXPECT_EQ(host.logs[0].message, "Plugin method was called with null delta pointer");

    // The history travels with the project: the restored instance redoes through the same delta.
    const std::string project = save(plugin);
    // The extension table fetched from the first instance also serves the restored one, because
    // each call names its plug-in. After one redo, one step can be undone and one can still be
    // redone.
    const clap_plugin_t* restored = create(undo_host.clap());
    load(restored, project);
    EXPECT_TRUE(ext->redo(restored, 1, undo_host.deltas[0].data(), undo_host.deltas[0].size()));
    restored->on_main_thread(restored);
    EXPECT_EQ(last("StateDomain_Undo"), R"({"canUndo":true,"canRedo":true})");
    EXPECT_NE(last("StateDomain_PresetMeta").find(R"("displayName":"A")"), std::string::npos);
    EXPECT_EQ(main(restored).tick_state.errors.pending().size(), 0u);
}

// An "Init Preset.nvr" that is a whole saved project (Fields, PresetMeta and the history) is
// still the start-up state: the host's undo hears nothing of it.
TEST_F(PresetsIntegrationTest, AnInitPresetHoldingAWholeProjectIsNoHostChange) {
    // The source's edit is a host change. `calls` is cleared, so the check after the second create
    // only sees what loading this project as the Init Preset produces.
    UndoHost undo_host(host);
    const clap_plugin_t* source = create(undo_host.clap());
    send(source, {R"({"type":"SetParameterValue","id":3,"base":8})"});
    write_preset("Init Preset.nvr", save(source));
    undo_host.calls.clear();

    const clap_plugin_t* plugin = create(undo_host.clap());
    EXPECT_EQ(value(plugin, 3), 8.0);
    EXPECT_EQ(undo_host.calls, Lines{});
}

// Parameter values are the host's to undo, with its own parameter events, and no delta the
// plug-in hands out carries them: a delta with a Fields snapshot is refused and changes nothing.
TEST_F(PresetsIntegrationTest, AHostUndoDeltaCarryingParameterValuesIsRefused) {
    // The delta is built by hand with a Fields domain in both directions; both undo and redo must
    // refuse it.
    UndoHost undo_host(host);
    const clap_plugin_t* plugin = create(undo_host.clap());
    const auto* ext = static_cast<const clap_plugin_undo_delta_t*>(
        plugin->get_extension(plugin, CLAP_EXT_UNDO_DELTA));
    const double before = value(plugin, 3);
    const std::string fields = R"({"parameters":{"3":15.0},"properties":{}})";
    nivora::shell::UndoDelta delta;
    delta.undo.domains.push_back({"Fields", Bytes(fields.begin(), fields.end())});
    delta.redo = delta.undo;
    const Bytes bytes = nivora::shell::encode_undo_delta(delta);
    // Events are cleared here, so "(none)" below shows that no parameter value was sent to the
    // editor after the refusals.
    events->clear();

    EXPECT_FALSE(ext->undo(plugin, 1, bytes.data(), bytes.size()));
    EXPECT_FALSE(ext->redo(plugin, 1, bytes.data(), bytes.size()));
    plugin->on_main_thread(plugin);
    EXPECT_EQ(value(plugin, 3), before);
    EXPECT_EQ(last("VeskPlugin__ParameterValue"), "(none)");
}

// -0.0 from the host is the value 0: a preset saved with 0.0 is clean again.
TEST_F(PresetsIntegrationTest, NegativeZeroFromTheHostMatchesAPresetsZero) {
    // The Init Preset stores parameter 4 as 0.0. The edit to 0.5 makes it dirty, and the host's
    // -0.0 then has to compare equal to 0.0 for it to be clean again.
    write_preset("Init Preset.nvr",
                 nivora::testing::preset_file_bytes(R"({"parameters":{"4":0.0},"properties":{}})"));
    const clap_plugin_t* plugin = create(host.clap());
    send(plugin, {R"({"type":"SetParameterValue","id":4,"base":0.5})"});
    EXPECT_EQ(last("StateDomain_PresetMeta"), meta("Init Preset.nvr", "Init Preset", true));

    const auto* params =
        static_cast<const clap_plugin_params_t*>(plugin->get_extension(plugin, CLAP_EXT_PARAMS));
    nivora::testing::InputEvents in;
    in.add_param_value(4, -0.0);
    nivora::testing::OutputEvents out;
    // The value arrives as an input event through the params flush, the host's path for changing a
    // value while not processing.
    params->flush(plugin, in.clap(), out.clap());
    EXPECT_EQ(last("StateDomain_PresetMeta"), meta("Init Preset.nvr", "Init Preset", false));
}

// The host's preset browser loads a file through the same load as the editor's: the editor
// shows the new values and the clean preset, and one undo brings the edited sound back.
TEST_F(PresetsIntegrationTest, AHostPresetLoadReachesTheEditorAsOneUndoStep) {
    // The edit to parameter 3 makes the Init Preset dirty. Events and host records are cleared, so
    // the checks below only see what the host's load produced.
    write_preset("Init Preset.nvr", preset_with(0.1, 1));
    const std::string file = write_preset_file("sub/A.nvr", preset_with(0.3, 3));
    const clap_plugin_t* plugin = create(host.clap());
    send(plugin, {R"({"type":"SetParameterValue","id":3,"base":8})"});
    events->clear();
    host.clear();

    const auto* load = static_cast<const clap_plugin_preset_load_t*>(
        plugin->get_extension(plugin, CLAP_EXT_PRESET_LOAD));
    ASSERT_NE(load, nullptr);
    EXPECT_TRUE(
        load->from_location(plugin, CLAP_PRESET_DISCOVERY_LOCATION_FILE, file.c_str(), nullptr));
    // The location is the absolute file path with a null load key; TestHost must have been told
    // exactly once that it was loaded.
    EXPECT_EQ(host.count("preset_load.loaded:0:" + file + ":null"), 1);
    EXPECT_EQ(editor_base(0), "0.3");
    EXPECT_EQ(editor_base(3), "3.0");
    EXPECT_EQ(last("StateDomain_PresetMeta"), meta("sub/A.nvr", "A", false));

    // One Undo restores both the Init Preset's 0.1 and the edited 8, with the preset dirty again.
    send(plugin, {R"({"type":"Undo"})"});
    EXPECT_EQ(value(plugin, 0), 0.1);
    EXPECT_EQ(value(plugin, 3), 8.0);
    EXPECT_EQ(last("StateDomain_PresetMeta"), meta("Init Preset.nvr", "Init Preset", true));
}

// An editor's preset choice still waiting for the tick is applied first: it can neither replace
// the host's load nor be reported as it.
TEST_F(PresetsIntegrationTest, AnEditorPresetChoiceWaitingForTheTickGoesBeforeAHostLoad) {
    write_preset("Init Preset.nvr", preset_with(0.1, 1));
    write_preset("A.nvr", preset_with(0.3, 3));
    const std::string file = write_preset_file("B.nvr", preset_with(0.6, 6));
    const clap_plugin_t* plugin = create(host.clap());
    // Queued but not yet handled: no main-thread callback runs before the host's load.
    main(plugin).tick_state.post_editor_message(next);

    const auto* load = static_cast<const clap_plugin_preset_load_t*>(
        plugin->get_extension(plugin, CLAP_EXT_PRESET_LOAD));
    EXPECT_TRUE(
        load->from_location(plugin, CLAP_PRESET_DISCOVERY_LOCATION_FILE, file.c_str(), nullptr));
    // B's values and B as the clean preset show that the queued step ran first and the host's load
    // came last.
    EXPECT_EQ(value(plugin, 0), 0.6);
    EXPECT_EQ(last("StateDomain_PresetMeta"), meta("B.nvr", "B", false));
}

// The factory bank is found like any other presets: in the menu, in the stepping order, and a
// factory preset saved again by the user is the same file byte for byte.
TEST_F(PresetsIntegrationTest, TheFactoryBankIsInTheMenuAndTheSteppingOrder) {
    // std::sort orders by raw bytes. With no user presets, the menu holds exactly one item, the
    // Factory submenu.
    const clap_plugin_t* plugin = create(host.clap());
    std::vector<std::string> names; // raw byte order, as the scan sorts them
    for (const auto& preset : nivora::product::factory_presets())
        names.emplace_back(preset.name);
    std::sort(names.begin(), names.end());

    send(plugin, {R"({"type":"OpenPresetSelection","x":3,"y":4})"});
    ASSERT_EQ(menu->shown.size(), 1u);
    ASSERT_EQ(menu->shown[0].items.size(), 1u);
    const auto& submenu = menu->shown[0].items[0];
    EXPECT_EQ(submenu.text, "Factory");
    std::vector<std::string> shown;
    for (const auto& item : submenu.children)
        shown.push_back(item.text);
    EXPECT_EQ(shown, names);

    // Stepping sorts names ignoring case: the same order for these names.
    for (const std::string& name : names) {
        send(plugin, {next});
        EXPECT_EQ(last("StateDomain_PresetMeta"), meta("Factory/" + name + ".nvr", name, false));
    }

    // The last factory preset is current when it is saved again, so the new file must equal it
    // byte for byte.
    dialog->answer = std::optional<fs::path>(preset_folder() / "Again.nvr");
    send(plugin, {R"({"type":"SavePreset"})"});
    const auto bytes = [](const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    EXPECT_EQ(bytes(preset_folder() / "Again.nvr"),
              bytes(preset_folder() / "Factory" / (names.back() + ".nvr")));
    EXPECT_EQ(main(plugin).tick_state.errors.pending().size(), 0u);
}

// clap.state-context's preset save is a preset file: the same bytes the editor's Save writes, and
// a file the editor's preset menu loads.
TEST_F(PresetsIntegrationTest, APresetContextSaveIsWhatTheEditorSavesAndLoads) {
    // The editor's Save and the context save for a preset must produce the same bytes, and "Undo"
    // must not appear in them, so a preset save carries no history.
    const clap_plugin_t* plugin = create(host.clap());
    const auto* context = static_cast<const clap_plugin_state_context_t*>(
        plugin->get_extension(plugin, CLAP_EXT_STATE_CONTEXT));
    ASSERT_NE(context, nullptr);
    send(plugin, {R"({"type":"SetParameterValue","id":3,"base":12.5})",
                  R"({"type":"SetParameterValue","id":0,"base":0.25})"});
    dialog->answer = std::optional<fs::path>(preset_folder() / "Saved.nvr");
    send(plugin, {R"({"type":"SavePreset"})"});
    std::ifstream file(preset_folder() / "Saved.nvr", std::ios::binary);
    const std::string saved((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
    MemoryStreams streams;
    ASSERT_TRUE(context->save(plugin, &streams.out, CLAP_STATE_CONTEXT_FOR_PRESET));
    EXPECT_EQ(streams.data, saved);
    EXPECT_EQ(streams.data.find("Undo"), std::string::npos);

    // Written under a new name and picked from the editor's menu, it loads as a preset does.
    write_preset("From Host.nvr", streams.data);
    // The first instance is edited after its state was copied, so the file keeps 12.5. The fake
    // menu's choice then applies to the other instance's menu.
    send(plugin, {R"({"type":"SetParameterValue","id":3,"base":40})"});
    const clap_plugin_t* other = create(host.clap());
    menu->choose = "PRESET:From Host.nvr";
    send(other, {R"({"type":"OpenPresetSelection","x":1,"y":1})"});
    EXPECT_EQ(value(other, 3), 12.5);
    EXPECT_EQ(value(other, 0), 0.25);
    EXPECT_EQ(last("StateDomain_PresetMeta"), meta("From Host.nvr", "From Host", false));
}

// Length changed on the editor's side — its knob, undo, a preset, a project load — reaches the
// host's clap.tail as one `changed` from the next block; Mix changes nothing there.
TEST_F(PresetsIntegrationTest, EditorSideChangesOfLengthReachTheHostsTail) {
    // The preset stores Length as 0.9. The project is saved before activation and serves as the
    // baseline that is loaded again at the end.
    const std::string length = std::to_string(nivora::product::param_id::length);
    const std::string mix = std::to_string(nivora::product::param_id::mix);
    // Named to come before the factory bank's folder in the stepping order.
    write_preset("Cathedral.nvr",
                 nivora::testing::preset_file_bytes(R"({"parameters":{")" + length +
                                                    R"(":0.9},"properties":{}})"));
    const clap_plugin_t* plugin = create(host.clap());
    const auto* tail =
        static_cast<const clap_plugin_tail_t*>(plugin->get_extension(plugin, CLAP_EXT_TAIL));
    ASSERT_NE(tail, nullptr);
    const std::string project = save(plugin);
    ASSERT_TRUE(plugin->activate(plugin, 48000, 1, 64));
    ASSERT_TRUE(plugin->start_processing(plugin));
    nivora::testing::StereoBuffers buffers(64);
    nivora::testing::InputEvents none;
    nivora::testing::OutputEvents out;
    // Each block is 64 frames with no input events; only `out` collects the plug-in's output
    // events.
    const auto block = [&] {
        clap_process_t p = buffers.process(64, none.clap(), out.clap());
        EXPECT_NE(plugin->process(plugin, &p), CLAP_PROCESS_ERROR);
    };
    block();
    const uint32_t start = tail->get(plugin);
    ASSERT_EQ(host.tail_changes.load(), 0);

    // A Mix change followed by a block changes neither the tail nor the host's count.
    send(plugin, {R"({"type":"SetParameterValue","id":)" + mix + R"(,"base":0.3})"});
    block();
    EXPECT_EQ(host.tail_changes.load(), 0);
    EXPECT_EQ(tail->get(plugin), start);

    // Two blocks after one Length change still give only one `changed`.
    send(plugin, {R"({"type":"SetParameterValue","id":)" + length + R"(,"base":0.75})"});
    block();
    block();
    EXPECT_EQ(host.tail_changes.load(), 1);
    const uint32_t longer = tail->get(plugin);
    EXPECT_GT(longer, start);

    // The first Undo takes back Length and the second takes back Mix; only the Length step returns
    // the tail to its start and counts as a change.
    send(plugin, {R"({"type":"Undo"})", R"({"type":"Undo"})"});
    block();
    EXPECT_EQ(host.tail_changes.load(), 2);
    EXPECT_EQ(tail->get(plugin), start);

    // Cathedral's 0.9 gives a longer tail than the 0.75 set earlier.
    send(plugin, {next});
    EXPECT_EQ(last("StateDomain_PresetMeta"), meta("Cathedral.nvr", "Cathedral", false));
    block();
    EXPECT_EQ(host.tail_changes.load(), 3);
    EXPECT_GT(tail->get(plugin), longer);

    // Loading the baseline project brings the tail back to its first value, which is the fourth
    // change.
    load(plugin, project);
    block();
    EXPECT_EQ(host.tail_changes.load(), 4);
    EXPECT_EQ(tail->get(plugin), start);
    // Processing is stopped and the plug-in deactivated before TearDown destroys it.
    plugin->stop_processing(plugin);
    plugin->deactivate(plugin);
}
