/*
 * Tests the editor's display scale, shared with other instances through a small file under the
 * configuration folder, read at start and changed by the editor's SetDisplayScale messages or by
 * another instance. The GuiTest fixture starts an instance on a fake web view and host; helpers
 * build the editor's message, read the file's eight little-endian bytes as a double, and wait for
 * the file to reach a value. The tests cover the default of 11, which file values are taken,
 * resize requests and cursor moves on zoom, sizes after chains of zooms at several host factors,
 * refusal of scales the editor cannot have, changes from another instance, and start-up without
 * usable storage.
 */
#include "framework/ipc/global_data.h"
#include "framework/json/json_number.h"
#include "gui_fixture.h"
#include "platform/global_data_file.h"

#include <bit>
#include <chrono>
#include <cmath>
#include <fstream>
#include <gmock/gmock.h>
#include <thread>
#include <vector>

using namespace gui_test;
using namespace std::chrono_literals;
using ::testing::ElementsAre;

namespace {

const char* set_display_scale(double value) {
    // Static so the returned pointer outlives the call; the next call overwrites the text, so a
    // pointer from an earlier call must not be used after it.
    static std::string text;
    text = R"({"type":"SetDisplayScale","value":)" + nivora::json::number_text(value) + "}";
    return text.c_str();
}

} // namespace

class DisplayScaleTest : public GuiTest {
  protected:
    // The shared file, placed under the fixture's temporary configuration folder.
    fs::path file() const { return config_home.path() / "Vesk Audio" / "Nivora" / "display_scale"; }

    std::optional<double> file_value() const {
        std::ifstream in(file(), std::ios::binary);
        unsigned char bytes[8];
        // Missing file or fewer than eight bytes gives no value; bytes are assembled from the last
        // down to the first, so byte 0 ends up lowest, as the file stores it.
        if (!in.read(reinterpret_cast<char*>(bytes), 8)) return std::nullopt;
        std::uint64_t bits = 0;
        for (int i = 7; i >= 0; --i)
            bits = (bits << 8) | bytes[i];
        return std::bit_cast<double>(bits);
    }

    // The file is written off the main thread, so this polls every 20 ms; a missing value never
    // equals `value`.
    bool file_reaches(double value, std::chrono::milliseconds within = 2s) const {
        const auto deadline = std::chrono::steady_clock::now() + within;
        while (std::chrono::steady_clock::now() < deadline) {
            if (file_value() == value) return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }
};

TEST_F(DisplayScaleTest, FirstStartCreatesTheFileAndOpensAtEleven) {
    start();
    EXPECT_EQ(file_value(), 11.0);
    EXPECT_EQ(state().display_scale, 11.0);
    // 89 x 38.5 at scale 11 gives 979 x 423.5.
    EXPECT_EQ(state().logical_size.width, 979.0);
    EXPECT_EQ(state().logical_size.height, 423.5);
}

TEST_F(DisplayScaleTest, AValueInTheFileIsTheNextInstancesScaleUnlessTheEditorCouldNotHaveIt) {
    struct Case {
        double in_file, scale;
    };
    const Case cases[] = {
        {12.0, 12.0}, {8.0, 8.0}, {40.0, 11.0}, {std::nan(""), 11.0}, {-0.0, 11.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in_file);
        fs::create_directories(file().parent_path());
        {
            std::ofstream out(file(), std::ios::binary | std::ios::trunc);
            const auto bits = std::bit_cast<std::uint64_t>(c.in_file);
            for (int i = 0; i < 8; ++i)
                out.put(static_cast<char>((bits >> (8 * i)) & 0xFF));
        }
        start();
        EXPECT_EQ(state().display_scale, c.scale);
        // The expected size is computed at host factor 1.0 for the chosen scale and must match
        // what adjust_size answers for a 0 x 0 request.
        const auto size = gui::physical_size(gui::layout_size(c.scale), 1.0);
        EXPECT_EQ(gui::adjust_size(*main, 0, 0), size);
        // The instance is destroyed before the next case so the next start reads the rewritten
        // file anew.
        main.reset();
    }
}

TEST_F(DisplayScaleTest, ZoomingGrowsTheEditorAsksForAResizeAndReachesTheFile) {
    start();
    auto& view = open_editor();
    host->clear();
    view.post_message(set_display_scale(12.0));
    tick();
    EXPECT_EQ(state().display_scale, 12.0);
    // 979 × 12 / 11 = 1068 and 423.5 × 12 / 11 = 462, hence the single 1068x462 resize request;
    // the cursor moves by the ratio 12 / 11 ≈ 1.0909.
    EXPECT_DOUBLE_EQ(state().logical_size.width, 979.0 * 12.0 / 11.0);
    EXPECT_DOUBLE_EQ(state().logical_size.height, 423.5 * 12.0 / 11.0);
    EXPECT_EQ(host->count("gui.request_resize:1068x462"), 1);
    EXPECT_THAT(input_log, testing::Contains(testing::StartsWith("move 1.0909")));
    EXPECT_TRUE(file_reaches(12.0));

    host->clear();
    // Asking again for the scale already set must not request another resize.
    view.post_message(set_display_scale(12.0));
    tick();
    EXPECT_EQ(host->count("gui.request_resize:1068x462"), 0);
}

TEST_F(DisplayScaleTest, EveryScaleGivesItsOwnSizeWhateverTheWayThere) {
    // 89 x 38.5 rem at the display scale times the host's factor, rounded once. One editor zooms
    // through all the cases in turn, so each size is reached after many steps.
    const struct {
        double host_scale;
        std::vector<double> zooms;
        const char* size;
    } cases[] = {
        {1.0, {12.0, 11.0}, "979x424"},  {1.0, {14.0, 11.0}, "979x424"},
        {1.0, {12.0, 13.0}, "1157x501"}, {1.0, {9.0}, "801x347"},
        {1.25, {12.0}, "1335x578"},      {2.0, {8.0, 13.0}, "2314x1001"},
    };
    start();
    auto& view = open_editor();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "host scale " << c.host_scale << ", " << c.size);
        // The host factor changes before the zooms, so the last zoom's request carries both.
        ASSERT_TRUE(gui::set_scale(*main, c.host_scale).ok());
        for (double zoom : c.zooms) {
            host->clear();
            view.post_message(set_display_scale(zoom));
            tick();
        }
        // The host record is cleared before each zoom, so only the last zoom's requests are
        // counted here.
        EXPECT_EQ(host->count(std::string("gui.request_resize:") + c.size), 1);
        const gui::PhysicalSize size = gui::get_size(*main);
        EXPECT_EQ(std::to_string(size.width) + "x" + std::to_string(size.height), c.size);
    }
}

TEST_F(DisplayScaleTest, AScaleTheEditorCannotHaveBecomesElevenAndTheEditorIsTold) {
    start();
    auto& view = open_editor();
    view.post_message(set_display_scale(12.0));
    tick();
    // Scripts from the first zoom are dropped so only those sent for the two refused values are
    // checked.
    view.scripts.clear();
    for (const char* text : {R"({"type":"SetDisplayScale","value":40})",
                             R"({"type":"SetDisplayScale","value":-1e308})"}) {
        view.post_message(text);
    }
    tick();
    EXPECT_EQ(state().display_scale, 11.0);
    EXPECT_THAT(
        view.scripts,
        testing::Contains(
            R"(window.dispatchEvent(new CustomEvent('VeskPlugin__DisplayScale', {"detail":{"value":11.0}})))"));
}

TEST_F(DisplayScaleTest, AChangeInAnotherInstanceReachesThisEditorOnItsNextTick) {
    start();
    auto& view = open_editor();
    // A second record on the same file plays the part of another instance.
    auto other =
        nivora::ipc::GlobalData::create(file(), 11.0, nivora::platform::open_global_data_file);
    ASSERT_TRUE(other.ok());
    ASSERT_EQ((*other)->receive_for(2s), 11.0);
    host->clear();
    // This instance's fetch thread asks for a callback; it must not write into the host's record.
    host->record_calls = false;
    (*other)->set(13.0);

    const auto deadline = std::chrono::steady_clock::now() + 2s;
    // Each tick lets this instance take what its fetch thread received, so the loop ticks until 13
    // arrives or two seconds pass.
    while (state().display_scale != 13.0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
        tick();
    }
    EXPECT_EQ(state().display_scale, 13.0);
    EXPECT_THAT(
        view.scripts,
        testing::Contains(
            R"(window.dispatchEvent(new CustomEvent('VeskPlugin__DisplayScale', {"detail":{"value":13.0}})))"));
    // 89 × 13 = 1157 and 38.5 × 13 = 500.5, rounded to 501.
    EXPECT_EQ(host->count("gui.request_resize:1157x501"), 1);
    // No cursor move and no echo: the other instance hears nothing back.
    EXPECT_THAT(input_log, ElementsAre("attach 66"));
    EXPECT_FALSE((*other)->receive_for(300ms).has_value());
}

TEST_F(DisplayScaleTest, AnUnusableStorageFileDoesNotFailInit) {
    // The configuration folder is a file: nothing can be created below it.
    { std::ofstream(config_home.path() / "blocked") << "x"; }
    // Overrides the fixture's folder with a regular file, so no folder below it can be created;
    // TearDown unsets the variable.
    ASSERT_EQ(::setenv("XDG_CONFIG_HOME", (config_home.path() / "blocked").c_str(), 1), 0);
    CapturedLog log("error");
    start();
    EXPECT_EQ(state().display_scale, 11.0);
    // Init succeeds without the shared record, and the failure is logged as an error.
    EXPECT_EQ(state().shared_display_scale, nullptr);
    EXPECT_TRUE(log.contains("error Display scale not shared: "));
    // The display scale still changes, in this instance only.
    gui::set_display_scale(*main, 12.0);
    EXPECT_EQ(state().display_scale, 12.0);
}
