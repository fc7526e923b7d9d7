// Presets on Windows, through the plug-in's C interface: the preset folder under a PROGRAMDATA
// whose name is outside the ANSI code page, files and folders with such names found, stepped,
// picked and saved, and "pathInPresetDir" written with backslashes. The test plays the editor at
// the tick's message channel; menu and save dialog are fakes (a dialog is a window no test opens).
#include "platform/fake/fake_menu_and_dialog.h"
#include "plugin/entry.h"
#include "plugin/plugin_instance.h"
#include "shell/main_thread/main_thread.h"
#include "shell/presets/preset_platform.h"
#include "tests/host/test_host.h"
#include "tests/windows/scoped_variable.h"
#include "tests/windows/temp_folder.h"
#include "tests/preset_file_bytes.h"

#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace nivora;
using nivora::windows_test::ScopedVariable;
using nivora::windows_test::TempFolder;

namespace {

// The editor as the tick sees it: always open, keeping every event.
class RecordingEditor final : public shell::EditorHostHooks {
  public:
    // Shares its event list with the fixture, which reads it after each send.
    explicit RecordingEditor(std::shared_ptr<std::vector<shell::EditorEvent>> events)
        : events_(std::move(events)) {}
    // Reports a view that always exists, so the tick treats the editor as open.
    bool web_view_exists() const override { return true; }
    void dispatch_event(const shell::EditorEvent& event) override { events_->push_back(event); }

  private:
    std::shared_ptr<std::vector<shell::EditorEvent>> events_;
};

// A preset file with Mix (id 0) set.
std::string preset_blob(double mix) {
    // Serialises only parameter 0; std::to_string prints six decimals, so 0.1 becomes 0.100000
    // inside the JSON.
    return nivora::testing::preset_file_bytes(R"({"parameters":{"0":)" + std::to_string(mix) +
                                              R"(},"properties":{}})");
}

// Builds the expected PresetMeta detail text. path is pasted in as is, so the caller supplies
// backslashes already escaped for JSON: the test writes four in its C++ literal, which gives two
// characters, one escaped backslash.
std::string meta(const std::string& path, const std::string& name, bool dirty) {
    return R"({"pathInPresetDir":")" + path + R"(","displayName":")" + name + R"(","dirty":)" +
           (dirty ? "true" : "false") + "}";
}

class WindowsPresetsTest : public ::testing::Test {
  protected:
    // Points PROGRAMDATA at the temporary root and installs the fake platform services before
    // entry_init, so the instance created later finds its preset folder there and never opens a
    // real menu, dialog or folder; editor_window stands for an editor window with a non-zero
    // handle.
    void SetUp() override {
        host.record_calls = false;
        program_data.set(root.native());
        shell::PresetPlatform services;
        services.menu = menu;
        services.save_dialog = dialog;
        services.open_folder = [](const fs::path&) -> Result<Unit> { return Unit{}; };
        services.editor_window = [](shell::MainThread&) -> std::uintptr_t { return 7; };
        shell::set_preset_platform_for_tests(services);
        ASSERT_TRUE(plugin::entry_init("nivora-test"));
        factory = static_cast<const clap_plugin_factory_t*>(
            plugin::entry_get_factory(CLAP_PLUGIN_FACTORY_ID));
    }
    // The instance is destroyed before entry_deinit and the test platform is cleared last, undoing
    // SetUp in reverse.
    void TearDown() override {
        if (instance != nullptr) instance->destroy(instance);
        plugin::entry_deinit();
        shell::set_preset_platform_for_tests(std::nullopt);
    }

    // The preset folder the plug-in uses under PROGRAMDATA, here below this test's non-ASCII root.
    fs::path preset_folder() const { return root / L"Vesk Audio" / L"Nivora" / L"Presets"; }
    void write_preset(const fs::path& relative, double mix) {
        const fs::path file = preset_folder() / relative;
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << preset_blob(mix);
    }

    // Initialised, with its first scan taken over.
    void create() {
        // Notes the host's callback count before creating, so the wait below ends only on a
        // request made by this instance's first scan, or after five seconds. on_main_thread then
        // runs that pending work and loads the first preset. The editor hooks are installed after
        // init and before that tick.
        const int callbacks = host.callback_requests.load();
        instance = factory->create_plugin(factory, host.clap(),
                                          factory->get_plugin_descriptor(factory, 0)->id);
        ASSERT_TRUE(instance->init(instance));
        main().tick_state.install_editor_host(std::make_unique<RecordingEditor>(events));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (host.callback_requests.load() <= callbacks &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        instance->on_main_thread(instance);
    }
    shell::MainThread& main() {
        return *static_cast<plugin::PluginInstance*>(instance->plugin_data)->main_thread;
    }
    // Each editor message is followed by one main-thread tick, which is where it is handled.
    void send(const std::string& message) {
        main().tick_state.post_editor_message(message);
        instance->on_main_thread(instance);
    }
    // Reads parameter 0 (Mix) through the params extension; -1 stays when get_value fails.
    double mix() {
        const auto* params = static_cast<const clap_plugin_params_t*>(
            instance->get_extension(instance, CLAP_EXT_PARAMS));
        double out = -1.0;
        EXPECT_TRUE(params->get_value(instance, 0, &out));
        return out;
    }
    // Scans newest first; "(none)" marks that no PresetMeta event exists at all, as distinct from
    // an event without detail, which gives an empty string.
    std::string last_meta() const {
        for (auto it = events->rbegin(); it != events->rend(); ++it) {
            if (it->name == "StateDomain_PresetMeta") return it->detail.value_or("");
        }
        return "(none)";
    }

    // Declared before root, which is built from it, and before program_data, which members are
    // destroyed in reverse so PROGRAMDATA is put back before the folder goes.
    TempFolder temp;
    const fs::path root = temp.path() / L"Donn\u00e9es \u30c7\u30fc\u30bf";
    ScopedVariable program_data{L"PROGRAMDATA"};
    nivora::testing::TestHost host;
    std::shared_ptr<platform::FakeNativeMenu> menu = std::make_shared<platform::FakeNativeMenu>();
    std::shared_ptr<platform::FakeSaveDialog> dialog = std::make_shared<platform::FakeSaveDialog>();
    std::shared_ptr<std::vector<shell::EditorEvent>> events =
        std::make_shared<std::vector<shell::EditorEvent>>();
    const clap_plugin_factory_t* factory = nullptr;
    const clap_plugin_t* instance = nullptr;
};

} // namespace

TEST_F(WindowsPresetsTest, NamesOutsideTheCodePageAndBackslashedPaths) {
    // A Factory folder of the user's own, empty: no factory bank before the sub-folder.
    fs::create_directories(preset_folder() / L"Factory");
    write_preset(L"Init Preset.nvr", 0.1);
    write_preset(fs::path(L"Sous-dossier \u00e9") / L"Caf\u00e9 \u266b.nvr", 0.6);
    create();
    // The first scan loads Init Preset, whose file sets Mix to 0.1.
    EXPECT_EQ(mix(), 0.1);

    // Stepping forward reaches the sub-folder's preset; its meta path joins folder and file with a
    // backslash, escaped once for JSON, and its display name drops the extension.
    send(R"({"type":"LoadNextPreset","forward":true})");
    EXPECT_EQ(mix(), 0.6);
    EXPECT_EQ(last_meta(), meta("Sous-dossier \xc3\xa9\\\\Caf\xc3\xa9 \xe2\x99\xab.nvr",
                                "Caf\xc3\xa9 \xe2\x99\xab", false));

    // Each pick goes through the fake menu, which answers with the id set in choose.
    menu->choose = "PRESET:Init Preset.nvr";
    send(R"({"type":"OpenPresetSelection","x":3,"y":4})");
    EXPECT_EQ(mix(), 0.1);
    menu->choose = "PRESET:Sous-dossier \xc3\xa9/\\Caf\xc3\xa9 \xe2\x99\xab.nvr";
    send(R"({"type":"OpenPresetSelection","x":3,"y":4})");
    EXPECT_EQ(mix(), 0.6);

    // Mix is changed before saving so the saved file differs from both presets. The dialog answers
    // a .txt name, which is saved with .nvr in its place, and the meta of the new preset is not
    // dirty.
    send(R"({"type":"SetParameterValue","id":0,"base":0.25})");
    dialog->answer = std::optional<fs::path>(preset_folder() / L"R\u00e9glage \u00fc.txt");
    send(R"({"type":"SavePreset"})");
    ASSERT_EQ(dialog->shown.size(), 1u);
    EXPECT_EQ(dialog->shown[0].start_folder, preset_folder());
    EXPECT_TRUE(fs::exists(preset_folder() / L"R\u00e9glage \u00fc.nvr"));
    EXPECT_EQ(last_meta(), meta("R\xc3\xa9glage \xc3\xbc.nvr", "R\xc3\xa9glage \xc3\xbc", false));
    EXPECT_EQ(main().tick_state.errors.pending().size(), 0u);
}
