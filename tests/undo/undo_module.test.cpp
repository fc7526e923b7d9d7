/*
 * Drives whole instances through the InstanceTest fixture to check how edits become undo state.
 * The inputs are parameter edits, gestures, editor undo/redo messages, preset loads and host undo
 * requests. Their results are undo steps, host undo calls and StateDomain_Undo details. Each test
 * posts editor JSON messages, sets values and calls tick(). It then inspects the history, the
 * recorded host_undo calls and deltas, the decoded preset baseline and the presets module's meta.
 * TwoPresets writes two preset files before each test, so loading the next preset moves from Init
 * Preset to A.
 */
#include "framework/state/domain_names.h"
#include "instance_fixture.h"
#include "shell/presets/content_hash.h"
#include "shell/presets/preset_baseline.h"
#include "shell/undo/undo_delta.h"

using namespace presets_test;

namespace {

constexpr const char* begin_rate = R"({"type":"BeginParameterGesture","id":3})";
constexpr const char* end_rate = R"({"type":"EndParameterGesture","id":3})";
constexpr const char* undo_message = R"({"type":"Undo"})";
constexpr const char* redo_message = R"({"type":"Redo"})";
constexpr const char* next = R"({"type":"LoadNextPreset","forward":true})";

// Builds the detail the editor expects on StateDomain_Undo, e.g. (true, false) gives
// {"canUndo":true,"canRedo":false}.
std::string undo_detail(bool can_undo, bool can_redo) {
    return std::string(R"({"canUndo":)") + (can_undo ? "true" : "false") + R"(,"canRedo":)" +
           (can_redo ? "true" : "false") + "}";
}

// The display names of the baseline snapshots a delta record carries.
std::string baseline_name(const UndoStepRecord& record) {
    // Only the first baseline domain is decoded; a record without one gives "(none)".
    for (const auto& domain : record.domains) {
        if (domain.name == "__vesk_plugin_preset_baseline")
            return decode_snapshot(domain.payload)->display_name;
    }
    return "(none)";
}

class UndoTest : public InstanceTest {};

class TwoPresets : public InstanceTest {
  protected:
    void SetUp() override {
        InstanceTest::SetUp();
        write_preset("Init Preset.nvr", preset_with(0.1, 1));
        write_preset("A.nvr", preset_with(0.3, 3));
    }
};

} // namespace

TEST_F(UndoTest, ADragIsOneStepAndOneHostChange) {
    build(true);
    post(begin_rate);
    set(3, 10);
    tick();
    // The open gesture starts a host change at its first tick but commits nothing yet.
    EXPECT_EQ(host_undo.calls, std::vector<std::string>{"begin_change"});
    set(3, 20);
    tick();
    set(3, 30);
    post(end_rate);
    tick();
    // Ending the gesture commits all three values as a single host change.
    EXPECT_EQ(host_undo.calls, (std::vector<std::string>{"begin_change", "change_made:Change"}));
    const auto& steps = undo().history().steps();
    ASSERT_EQ(steps.size(), 2u);
    // Only the final 30 is kept; the 10 and 20 seen at earlier ticks are not separate steps.
    EXPECT_EQ(steps[1].fields, (std::vector<FieldSnapshot>{{3, 30.0}}));
    // Parameters reach the host as parameter events, not in the delta.
    auto delta = decode_undo_delta(host_undo.deltas.at(0));
    ASSERT_TRUE(delta);
    EXPECT_TRUE(delta->undo.fields.empty() && delta->redo.fields.empty());
    // After one committed step the editor may undo but not redo.
    EXPECT_EQ(editor->details("StateDomain_Undo"),
              std::vector<std::string>{undo_detail(true, false)});
}

TEST_F(UndoTest, ADragBackToTheStartCommitsNothing) {
    // Runs once with host undo and once without; build starts a fresh instance each pass, and the
    // call log is cleared so each pass is checked on its own.
    for (const bool host_offers_undo : {true, false}) {
        build(host_offers_undo);
        host_undo.calls.clear();
        post(begin_rate);
        set(3, 10);
        tick();
        set(3, 5); // Rate's default
        post(end_rate);
        tick();
        // Only the initial step remains because the gesture ended where it began; a host offering
        // undo sees its opened change cancelled.
        EXPECT_EQ(undo().history().steps().size(), 1u) << host_offers_undo;
        const std::vector<std::string> expected =
            host_offers_undo ? std::vector<std::string>{"begin_change", "cancel_change"}
                             : std::vector<std::string>{};
        EXPECT_EQ(host_undo.calls, expected);
    }
}

TEST_F(UndoTest, EditorUndoAndRedoAreCountedPerTick) {
    build();
    set(3, 10);
    tick();
    set(3, 20);
    tick();
    // Two undos and one redo posted before one tick net to one undo: the head goes from 2 to 1 and
    // Rate returns to 10.
    post(undo_message);
    post(undo_message);
    post(redo_message);
    tick();
    EXPECT_EQ(undo().history().head(), 1u);
    EXPECT_EQ(base(3), 10.0);
    EXPECT_EQ(editor->details("StateDomain_Undo").back(), undo_detail(true, true));

    // Nothing happens while a gesture is active.
    post(begin_rate);
    post(undo_message);
    tick();
    EXPECT_EQ(undo().history().head(), 1u);
    post(end_rate);
    tick();

    // Back to step 0, then a new change: the redo steps are gone.
    post(undo_message);
    post(undo_message);
    tick();
    // From head 1 the first undo reaches step 0 and the second finds nothing further, so Rate is
    // back at its default 5.
    EXPECT_EQ(base(3), 5.0);
    EXPECT_EQ(editor->details("StateDomain_Undo").back(), undo_detail(false, true));
    set(3, 50);
    tick();
    // The new change replaces the two redo steps, so the list is step 0 plus the new step and redo
    // is no longer offered.
    EXPECT_EQ(undo().history().steps().size(), 2u);
    EXPECT_EQ(editor->details("StateDomain_Undo").back(), undo_detail(true, false));
}

TEST_F(UndoTest, AChangeAndAnUndoInOneTickUndoThatChange) {
    build();
    set(3, 10);
    post(undo_message);
    tick();
    // The pending change is committed as step 1 before the undo in the same tick runs, so Rate
    // goes back to 5 and the step stays available for redo.
    EXPECT_EQ(base(3), 5.0);
    EXPECT_EQ(undo().history().steps().size(), 2u);
    EXPECT_EQ(undo().history().head(), 0u);
    post(redo_message);
    tick();
    EXPECT_EQ(base(3), 10.0);
}

TEST_F(TwoPresets, UndoingAPresetLoadBringsBackTheEarlierPreset) {
    build(true);
    // The clean hash of the starting preset, to check that undo restores the same baseline and not
    // only the values.
    const std::uint64_t init_hash = presets().baseline().clean_content_hash;
    post(next);
    tick();
    EXPECT_EQ(presets().meta().display_name, "A");
    EXPECT_EQ(host_undo.calls, (std::vector<std::string>{"begin_change", "change_made:Change"}));
    auto delta = decode_undo_delta(host_undo.deltas.at(0));
    ASSERT_TRUE(delta);
    // The load's delta carries the preset baseline both ways: the undo side names the preset left,
    // the redo side the one loaded.
    EXPECT_EQ(baseline_name(delta->undo), "Init Preset");
    EXPECT_EQ(baseline_name(delta->redo), "A");

    post(undo_message);
    tick();
    EXPECT_EQ(base(0), 0.1);
    // Undo restores both the values and the preset identity, with the third PresetMeta member
    // false.
    EXPECT_EQ(presets().meta(),
              (nivora::state::PresetMeta{"Init Preset.nvr", "Init Preset", false}));
    EXPECT_EQ(presets().baseline().clean_content_hash, init_hash);
    post(redo_message);
    tick();
    EXPECT_EQ(base(0), 0.3);
    EXPECT_EQ(presets().meta(), (nivora::state::PresetMeta{"A.nvr", "A", false}));
    EXPECT_TRUE(errors().empty());
}

TEST_F(TwoPresets, HostUndoAndRedoMoveTheHeadAndRestoreTheBaselineWithoutErrors) {
    build(true);
    post(next);
    tick();
    set(3, 12);
    tick();
    ASSERT_EQ(host_undo.deltas.size(), 2u);
    CapturedLog log;

    // A change of parameters only: the host sets the values itself; the head moves back.
    undo().host_requests().push({false, host_undo.deltas[1]});
    tick();
    EXPECT_EQ(undo().history().head(), 1u);
    EXPECT_EQ(base(3), 12.0);

    // The preset load: PresetMeta follows the baseline; the values stay (the host restores them),
    // so the sound differs from Init Preset's.
    undo().host_requests().push({false, host_undo.deltas[0]});
    tick();
    EXPECT_EQ(undo().history().head(), 0u);
    // The third member is true here: the meta names Init Preset while the fields still hold A's
    // values.
    EXPECT_EQ(presets().meta(),
              (nivora::state::PresetMeta{"Init Preset.nvr", "Init Preset", true}));
    undo().host_requests().push({true, host_undo.deltas[0]});
    tick();
    EXPECT_EQ(undo().history().head(), 1u);
    EXPECT_EQ(presets().meta().display_name, "A");
    EXPECT_TRUE(errors().empty());
    EXPECT_TRUE(log.contains("CLAP host undo domains=1 fields=0"));
    EXPECT_TRUE(log.contains("undo: step_head forward=true new_head=1"));

    // A delta of another version is dropped and the head stays.
    nivora::state::Bytes version_two = host_undo.deltas[0];
    // Byte 0 is the low byte of the version field, so this turns the blob into version 2.
    version_two[0] = 2;
    undo().host_requests().push({false, version_two});
    tick();
    EXPECT_TRUE(log.contains("Failed to decode host undo delta blob"));
    EXPECT_EQ(undo().history().head(), 1u);
}

TEST_F(TwoPresets, AHostLoadBringsTheBaselineAlongAndDropsAnOpenChange) {
    build(true);
    post(next);
    tick();
    set(3, 12);
    tick();
    nivora::state::BytesWriter saved;
    // Saves every state domain as a host would for a project; the restored step count below shows
    // the undo history is part of it.
    ASSERT_TRUE(nivora::state::save_state(main->tick_state.domains, saved, false));

    // A fresh instance in the middle of a drag receives the project.
    write_preset("Init Preset.nvr", preset_with(0.9, 9));
    build(true);
    post(begin_rate);
    set(3, 40);
    tick();
    host_undo.calls.clear();
    nivora::state::MemoryReader reader(saved.bytes());
    ASSERT_TRUE(nivora::state::load_state(main->tick_state.domains, reader));
    // Marks the domains as replaced by the host, so the next tick adopts the loaded history and
    // baseline.
    main->tick_state.state_just_loaded_by_host = true;
    post(end_rate);
    tick();
    // The drag opened a host change before the load; the load cancels it instead of committing it.
    // The restored history keeps three steps: initial, preset load and the change to 12.
    EXPECT_EQ(host_undo.calls, std::vector<std::string>{"cancel_change"});
    EXPECT_EQ(undo().history().steps().size(), 3u);
    EXPECT_EQ(base(3), 12.0);
    EXPECT_EQ(presets().meta(), (nivora::state::PresetMeta{"A.nvr", "A", true}));
    EXPECT_TRUE(presets().baseline().present);
    set(3, 3);
    tick();
    EXPECT_EQ(presets().meta(), (nivora::state::PresetMeta{"A.nvr", "A", false}));
    EXPECT_EQ(presets().baseline().clean_content_hash, content_hash(main->fields));

    // A baseline that does not decode leaves none.
    undo().history().store_at_head({"__vesk_plugin_preset_baseline", nivora::state::Bytes{'x'}});
    main->tick_state.state_just_loaded_by_host = true;
    tick();
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_TRUE(
        errors()[0].starts_with("Error decoding preset baseline from loaded undo history: "));
    EXPECT_FALSE(presets().baseline().present);
}
