/*
 * Drives a full instance through editor messages and ticks to test the preset module. The tests
 * cover the Init Preset load at construction, stepping with next and previous, and the preset menu
 * and its event channel. They also cover saving through the dialog, the dirty mark, load and save
 * failures, and opening the folder. Files are written before build() so the first scan finds them;
 * each message posted is handled on the following tick. Two plain tests also check
 * create_preset_folder and content_hash against fixed expectations.
 */
#include "instance_fixture.h"
#include "shell/presets/content_hash.h"
#include "shell/presets/preset_menu.h"

#include <fstream>
#include <sstream>

using namespace presets_test;
using nivora::platform::MenuEventChannel;
using nivora::platform::MenuItem;

namespace {

// The whole file as raw bytes. A file that cannot be opened reads as an empty string.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Formats meta as "name | path", adding " | dirty" when marked. Meta with no name and no path
// reads " | (none)".
std::string meta_line(const nivora::state::PresetMeta& meta) {
    return meta.display_name + " | " + meta.path_in_preset_dir.value_or("(none)") +
           (meta.dirty ? " | dirty" : "");
}

// "text=id" per item, submenus as "text[...]", disabled items marked "(off)".
std::string describe(const std::vector<MenuItem>& items) {
    std::string out;
    for (const auto& item : items) {
        if (!out.empty()) out += ", ";
        out += item.text;
        if (!item.children.empty()) {
            out += "[" + describe(item.children) + "]";
        } else if (!item.id.empty()) {
            out += "=" + item.id;
        }
        if (!item.enabled) out += "(off)";
    }
    return out;
}

// "sub/c.nvr" as the preset folder's paths are written: with the system's separator.
#ifdef _WIN32
const std::string sub_c = "sub\\c.nvr";
// JSON escapes the backslash, so the Windows separator appears doubled in the meta event's detail.
const std::string sub_c_json = "sub\\\\c.nvr";
#else
const std::string sub_c = "sub/c.nvr";
const std::string sub_c_json = sub_c;
#endif

// Editor messages as JSON text, queued with post() and handled on the next tick.
constexpr const char* next = R"({"type":"LoadNextPreset","forward":true})";
constexpr const char* previous = R"({"type":"LoadNextPreset","forward":false})";
constexpr const char* open_menu = R"({"type":"OpenPresetSelection","x":10.5,"y":20})";
constexpr const char* save = R"({"type":"SavePreset"})";

// Four presets with distinct values for field 0 (0.1, 0.3, 0.4, 0.6), so base(0) shows which one
// is loaded. The second argument of preset_with lands in field 3, as
// UpperCaseExtensionIsFoundAndLoaded shows.
class FolderOfFour : public InstanceTest {
  protected:
    void SetUp() override {
        InstanceTest::SetUp();
        write_preset("b.nvr", preset_with(0.4, 4));
        write_preset("A.nvr", preset_with(0.3, 3));
        write_preset("Init Preset.nvr", preset_with(0.1, 1));
        write_preset("sub/c.nvr", preset_with(0.6, 6));
    }
};

} // namespace

TEST_F(FolderOfFour, InitPresetIsLoadedAtConstructionWithoutEngineResetOrHostChange) {
    // Host undo is offered here, so that an empty call list proves the construction load made no
    // host calls.
    build(true);
    EXPECT_EQ(meta_line(meta()), "Init Preset | Init Preset.nvr");
    EXPECT_EQ(base(0), 0.1);
    EXPECT_FALSE(main->engine_reset->take());
    EXPECT_TRUE(host_undo.calls.empty());
    // The load is step 0 itself, with its baseline.
    ASSERT_EQ(undo().history().steps().size(), 1u);
    ASSERT_EQ(undo().history().steps()[0].domains.size(), 1u);
    EXPECT_EQ(undo().history().steps()[0].domains[0].name, "__vesk_plugin_preset_baseline");
    EXPECT_TRUE(presets().baseline().present);
}

TEST_F(FolderOfFour, NextAndPreviousStepThroughTheListAndWrap) {
    build();
    // From Init Preset, next visits A, b and sub/c, then wraps back to Init Preset on the fourth
    // step.
    const std::vector<std::string> forward = {"A | A.nvr", "b | b.nvr", "c | " + sub_c,
                                              "Init Preset | Init Preset.nvr"};
    const std::vector<double> mixes = {0.3, 0.4, 0.6, 0.1};
    for (std::size_t i = 0; i < forward.size(); ++i) {
        post(next);
        tick();
        EXPECT_EQ(meta_line(meta()), forward[i]);
        EXPECT_EQ(base(0), mixes[i]);
    }
    // These user loads set the engine-reset flag, unlike the load done at construction.
    EXPECT_TRUE(main->engine_reset->take());
    post(previous);
    tick();
    EXPECT_EQ(meta_line(meta()), "c | " + sub_c);
    // The latest meta event carries the same state as JSON, with the path written with the
    // system's separator.
    EXPECT_EQ(editor->details("StateDomain_PresetMeta").back(),
              R"({"pathInPresetDir":")" + sub_c_json + R"(","displayName":"c","dirty":false})");
    EXPECT_TRUE(errors().empty());
}

TEST_F(FolderOfFour, MenuListsInitPresetThenFoldersThenFilesAndLoadsTheChoice) {
    build();
    // Menu ids are "PRESET:" plus the path's components joined by a slash and a backslash, as the
    // expected description below shows.
    menu->choose = "PRESET:sub/\\c.nvr";
    post(open_menu);
    tick();
    ASSERT_EQ(menu->shown.size(), 1u);
    const auto& popup = menu->shown[0];
    // Init Preset comes first, then folders, then the remaining files in wheel order.
    EXPECT_EQ(describe(popup.items),
              "Init Preset=PRESET:Init Preset.nvr, sub[c=PRESET:sub/\\c.nvr], "
              "A=PRESET:A.nvr, b=PRESET:b.nvr");
    // The popup takes its parent from editor_window and its position from the message, with the
    // integer 20 read as 20.0.
    EXPECT_EQ(popup.parent_window, 42u);
    EXPECT_EQ(popup.x, 10.5);
    EXPECT_EQ(popup.y, 20.0);
    // A modal menu's choice is loaded in the same tick.
    EXPECT_EQ(meta_line(meta()), "c | " + sub_c);

    // A non-modal menu reports later and wakes the host.
    post(open_menu);
    tick();
    const int callbacks = host.callback_requests.load();
    // A later choice wakes the host with a callback request, and the load happens on the tick
    // after it.
    menu->choose_later("PRESET:A.nvr");
    EXPECT_GT(host.callback_requests.load(), callbacks);
    tick();
    EXPECT_EQ(meta_line(meta()), "A | A.nvr");
    // Next continues from the chosen preset.
    post(next);
    tick();
    EXPECT_EQ(meta_line(meta()), "b | b.nvr");
}

TEST_F(FolderOfFour, MenuChoicesStayWithTheirInstanceAndMustNameAPresetInsideTheFolder) {
    build();
    CapturedLog log;
    // A second owner stands for another instance. Its item is left untouched on the channel, where
    // that owner can still take it.
    const std::uint64_t other = MenuEventChannel::new_owner();
    MenuEventChannel::global().post(other, "PRESET:A.nvr");
    tick();
    EXPECT_EQ(meta_line(meta()), "Init Preset | Init Preset.nvr");
    EXPECT_EQ(MenuEventChannel::global().take(other), std::vector<std::string>{"PRESET:A.nvr"});

    // The components "..", ".." and "secret.nvr" climb out of the folder. Together with an
    // absolute path and an empty path, these are the three ids that must be rejected and logged.
    const std::string outside = "PRESET:..\\/..\\/secret.nvr";
    for (const std::string& id :
         {outside, std::string("PRESET:/etc/passwd"), std::string("PRESET:")}) {
        MenuEventChannel::global().post(presets().menu_owner(), id);
        tick();
        EXPECT_TRUE(log.contains("Rejected preset menu item outside the preset folder: " + id))
            << id;
    }
    EXPECT_EQ(meta_line(meta()), "Init Preset | Init Preset.nvr");
    // Rejected ids leave no load queued for a later tick.
    EXPECT_FALSE(presets().pending_load().has_value());

    // Other menus' items are dropped; the last preset item wins.
    MenuEventChannel::global().post(presets().menu_owner(), "PRESET:A.nvr");
    MenuEventChannel::global().post(presets().menu_owner(), "PRESET:b.nvr");
    // The ZOOM item is not a preset item and is ignored. Of the two preset items, b, posted last,
    // is loaded.
    MenuEventChannel::global().post(presets().menu_owner(), "ZOOM:2");
    tick();
    EXPECT_EQ(meta_line(meta()), "b | b.nvr");
}

TEST_F(InstanceTest, EmptyFolderOffersNothing) {
    build();
    post(open_menu);
    post(next);
    post(previous);
    tick();
    ASSERT_EQ(menu->shown.size(), 1u);
    // An empty folder gives a single disabled placeholder item, and next and previous find nothing
    // to load.
    EXPECT_EQ(describe(menu->shown[0].items), "No presets found(off)");
    EXPECT_EQ(meta_line(meta()), " | (none)");
    EXPECT_FALSE(presets().pending_load().has_value());
    EXPECT_TRUE(errors().empty());

    // With no editor window, no menu is shown, so the count stays at one.
    window = 0; // no editor window: no menu
    post(open_menu);
    tick();
    EXPECT_EQ(menu->shown.size(), 1u);
}

TEST_F(InstanceTest, UpperCaseExtensionIsFoundAndLoaded) {
    write_preset("Preset.NVR", preset_with(0.7, 7));
    build();
    // The wheel holds exactly the one preset found, its upper-case extension kept as written.
    EXPECT_EQ(presets().wheel().presets(), (std::vector<nivora::io::PresetPath>{{"Preset.NVR"}}));
    post(next);
    tick();
    EXPECT_EQ(meta_line(meta()), "Preset | Preset.NVR");
    EXPECT_EQ(base(3), 7.0);
}

TEST_F(InstanceTest, SaveWritesTheNvrFileAndTheDirtyMarkFollowsTheValues) {
    build();
    set(0, 0.25);
    tick();
    // An empty folder leaves no baseline after construction, so any change marks the meta dirty.
    EXPECT_EQ(meta_line(meta()), " | (none) | dirty"); // a change without a baseline

    // The answer ends in .txt, yet the file is written as .nvr, with the other name never created.
    dialog->answer = std::optional<fs::path>(folder() / "My Sound.txt");
    post(save);
    tick();
    ASSERT_EQ(dialog->shown.size(), 1u);
    EXPECT_EQ(dialog->shown[0].title, "Save Nivora Preset");
    EXPECT_EQ(dialog->shown[0].start_folder, folder());
    EXPECT_EQ(dialog->shown[0].filter_name, "Nivora Preset");
    EXPECT_EQ(dialog->shown[0].extension, "nvr");
    EXPECT_EQ(dialog->shown[0].parent_window, 42u);
    EXPECT_FALSE(fs::exists(folder() / "My Sound.txt"));
    const std::string saved = read_file(folder() / "My Sound.nvr");
    // The first 22 bytes are two 8-byte fields followed by the 6-letter "Fields".
    EXPECT_EQ(saved.substr(0, 22),
              std::string(8, '\0') + std::string("\x06\0\0\0\0\0\0\0", 8) + "Fields");
    EXPECT_NE(saved.find(R"("0":0.25)"), std::string::npos);
    EXPECT_EQ(meta_line(meta()), "My Sound | My Sound.nvr");

    CapturedLog log;
    set(0, 0.75);
    tick();
    EXPECT_EQ(meta_line(meta()), "My Sound | My Sound.nvr | dirty");
    // The recompute is logged at trace level, with its clean value and its dirty result.
    EXPECT_TRUE(log.contains("preset: dirty_recompute clean=")) << "no recompute record";
    EXPECT_TRUE(log.contains(" dirty=true"));
    set(0, 0.25);
    tick();
    EXPECT_EQ(meta_line(meta()), "My Sound | My Sound.nvr");
    EXPECT_TRUE(errors().empty());

    // The saved file is the current preset: next wraps around to it.
    post(next);
    tick();
    EXPECT_EQ(meta_line(meta()), "My Sound | My Sound.nvr");

    // Saved outside the preset folder: named, but with no path in it.
    dialog->answer = std::optional<fs::path>(temp.path() / "Elsewhere.nvr");
    post(save);
    tick();
    EXPECT_EQ(meta_line(meta()), "Elsewhere | (none)");
    EXPECT_TRUE(fs::exists(temp.path() / "Elsewhere.nvr"));
}

// The queries all answer with a regular file as the root, so the folder below it cannot be
// created. create_preset_folder must log this and still return the intended path. A writable root
// gets a real folder.
TEST(PresetSetup, AFolderThatCannotBeCreatedIsLoggedAndInitGoesOn) {
    TempFolder temp;
    const fs::path file = temp.write("in-the-way");
    class Folders final : public nivora::io::FolderQueries {
      public:
        explicit Folders(fs::path root) : root_(std::move(root)) {}
        std::optional<fs::path> environment_path(std::string_view) const override { return root_; }
        nivora::Result<fs::path> default_program_data() const override { return root_; }
        nivora::Result<fs::path> roaming_app_data() const override { return root_; }

      private:
        fs::path root_;
    };
    CapturedLog log;
    const fs::path folder = create_preset_folder(Folders(file));
    EXPECT_EQ(folder, file / "Vesk Audio" / "Nivora" / "Presets");
    EXPECT_TRUE(
        log.contains("error vesk_plugin::shell::main_thread: Error creating preset directory: "));
    EXPECT_TRUE(fs::is_directory(create_preset_folder(Folders(temp.path() / "fresh"))));
}

TEST_F(InstanceTest, SaveNeverReplacesAnotherPresetThroughTheNewExtension) {
    const fs::path existing = write_preset("Pad v1.nvr", preset_with(0.9, 9));
    build();
    // ".2" is taken as the extension and replaced, which turns this answer into the existing "Pad
    // v1.nvr". The save must refuse rather than replace it.
    dialog->answer = std::optional<fs::path>(folder() / "Pad v1.2");
    post(save);
    tick();
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_TRUE(errors()[0].starts_with("Error creating preset file " + existing.string() + ": $n"))
        << errors()[0];
    EXPECT_EQ(read_file(existing), preset_with(0.9, 9));
    // The refused save leaves the file's bytes and the meta as they were.
    EXPECT_EQ(meta_line(meta()), " | (none)");

    // Picking that very file replaces it: the dialog asked.
    dialog->answer = std::optional<fs::path>(existing);
    post(save);
    tick();
    // Replacing a file the user picked adds no error.
    EXPECT_EQ(errors().size(), 1u);
    EXPECT_NE(read_file(existing), preset_with(0.9, 9));
    EXPECT_EQ(meta_line(meta()), "Pad v1 | Pad v1.nvr");
}

TEST_F(InstanceTest, SaveFailuresAreShownAndLeaveTheOldFileAndNoTemporaryFile) {
    build();
    // The parent folder is missing, so the file cannot even be created.
    const fs::path unreachable = folder() / "missing" / "x.nvr";
    dialog->answer = std::optional<fs::path>(unreachable);
    post(save);
    tick();
    // A preset name that is taken by a folder: the rename at the end fails.
    write_preset("Taken.nvr/keep.txt", "keep");
    dialog->answer = std::optional<fs::path>(folder() / "Taken.nvr");
    post(save);
    tick();
    ASSERT_EQ(errors().size(), 2u);
    EXPECT_TRUE(
        errors()[0].starts_with("Error creating preset file " + unreachable.string() + ": $n"))
        << errors()[0];
    EXPECT_TRUE(errors()[1].starts_with("Error writing preset file " +
                                        (folder() / "Taken.nvr").string() + ": $n"))
        << errors()[1];
    EXPECT_EQ(read_file(folder() / "Taken.nvr" / "keep.txt"), "keep");
    // The only entry left in the folder is Taken.nvr. Neither failed save left a temporary file or
    // made the missing folder.
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder()))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"Taken.nvr"});
    EXPECT_EQ(meta_line(meta()), " | (none)");

    // Cancelling does nothing at all.
    dialog->answer = std::optional<fs::path>();
    post(save);
    tick();
    EXPECT_EQ(errors().size(), 2u);
}

TEST_F(FolderOfFour, BrokenOrMissingPresetReportsAndKeepsPresetMeta) {
    // A file whose JSON stops short fails with a loading error, while a file that does not exist
    // fails with an opening error. Neither one touches the meta or the values.
    const fs::path broken = write_preset("Broken.nvr", nivora::testing::preset_file_bytes(R"({"parameters":)"));
    build();
    presets().request_load(broken);
    tick();
    presets().request_load(folder() / "Gone.nvr");
    tick();
    ASSERT_EQ(errors().size(), 2u);
    EXPECT_TRUE(errors()[0].starts_with("Error loading preset file " + broken.string() + ": $n"))
        << errors()[0];
    EXPECT_TRUE(errors()[1].starts_with("Error opening preset file " +
                                        (folder() / "Gone.nvr").string() + ": $n"))
        << errors()[1];
    EXPECT_EQ(meta_line(meta()), "Init Preset | Init Preset.nvr");
    EXPECT_EQ(base(0), 0.1);
}

TEST_F(FolderOfFour, APresetThatBreaksAfterItsValuesChangesNothing) {
    // Mix at 0.9 and Rate at 20, then the file ends where the end record should be: the values
    // read before the break must not stay applied.
    std::string bytes = nivora::testing::preset_with(0.9, 20.0);
    // Cuts off the last 8 bytes, leaving an otherwise readable file.
    bytes.resize(bytes.size() - 8);
    const fs::path cut = write_preset("Cut.nvr", bytes);
    build();
    presets().request_load(cut);
    tick();
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_TRUE(errors()[0].starts_with("Error loading preset file " + cut.string() + ": $n"))
        << errors()[0];
    // Field 0 is back at Init Preset's 0.1, not the 0.9 read from the cut file.
    EXPECT_EQ(base(0), 0.1);
    EXPECT_EQ(meta_line(meta()), "Init Preset | Init Preset.nvr");
}

TEST_F(FolderOfFour, ALoadRequestInTheTickOfAHostLoadIsDropped) {
    build();
    post(next);
    // The flag is set before the tick that would handle the next request. The second tick shows
    // the request was dropped, not put off.
    main->tick_state.state_just_loaded_by_host = true;
    tick();
    tick();
    EXPECT_EQ(meta_line(meta()), "Init Preset | Init Preset.nvr");
    EXPECT_FALSE(presets().pending_load().has_value());
    // Stepping goes on from the preset last requested.
    post(next);
    // The dropped request still moved the wheel to A, so this next lands on b.
    tick();
    EXPECT_EQ(meta_line(meta()), "b | b.nvr");
}

TEST_F(InstanceTest, OpenPresetFolderHandsTheFolderToTheOpener) {
    build();
    post(R"({"type":"OpenPresetFolder"})");
    tick();
    // The opener receives the preset folder exactly once.
    EXPECT_EQ(opened, std::vector<fs::path>{folder()});
}

// Expected values: Python 3.11's hash() under PYTHONHASHSEED=0 (SipHash-1-3, zero key) of the
// byte sequence built independently with struct.pack and repr().
TEST(ContentHash, MatchesAnIndependentImplementation) {
    // input_size is the length of content_hash_input's bytes. It differs between the cases (190,
    // 197, 193), so the input's length depends on which fields are set.
    struct Case {
        const char* what;
        std::vector<std::pair<std::uint32_t, double>> bases;
        std::vector<std::pair<std::uint32_t, double>> modulations;
        std::uint64_t expected;
        std::size_t input_size;
    };
    const Case cases[] = {
        {"defaults", {}, {}, 2481544635515152681ULL, 190},
        {"edited",
         {{0, 0.25}, {3, 12.5}, {13294, -6.0}, {4, -0.75}, {2, 0.3}},
         {},
         14901259680660074440ULL,
         197},
        {"modulated, clamped to the range",
         {{0, 0.25}, {2, 0.3}, {4, -0.75}},
         {{2, 0.9}, {4, 0.1}, {7, -0.5}},
         18303170579342650859ULL,
         193},
    };
    for (const auto& c : cases) {
        // Each case starts from a fresh pair, so no values carry over between cases.
        auto pair = FieldStore::create_pair();
        for (auto [id, value] : c.bases)
            pair.main.field(id).set_base(value);
        for (auto [id, amount] : c.modulations)
            pair.main.field(id).set_modulation(amount);
        EXPECT_EQ(content_hash_input(pair.main).size(), c.input_size) << c.what;
        EXPECT_EQ(content_hash(pair.main), c.expected) << c.what;
    }
}
