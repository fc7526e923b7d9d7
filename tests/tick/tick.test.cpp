/*
 * Drives on_main_thread_tick through the TickTest fixture. Editor messages posted as JSON become
 * parameter changes and host gesture and value events. These travel through the param event queue
 * once the instance is active, or straight into the host's list during an inactive flush. Further
 * tests cover full state pushes, logging of undecodable messages, routing of builtin messages,
 * audio-thread values and tempo reaching the editor, deferral of nested ticks, and pushed errors.
 * With recording preset and undo hooks installed, they also cover dirty marks, undo commits and
 * preset loads.
 */
#include "framework/state/json_state_domain.h"
#include "framework/state/preset_meta.h"
#include "framework/state/undo_state_domain.h"
#include "tick_fixture.h"

#include <stdexcept>

using namespace tick_test;

namespace {

const char* set_rate(double value) {
    // The returned pointer refers to one static string that each call overwrites. Post and the
    // Case table copy it into a std::string before the next call. std::to_string prints six
    // decimals, so 12.5 becomes "12.500000".
    static std::string text;
    text = R"({"type":"SetParameterValue","id":3,"base":)" + std::to_string(value) + "}";
    return text.c_str();
}
// Parameter 3 is the one most tests drive: its base starts at 5.0 and is clamped to 100.
constexpr const char* begin_rate = R"({"type":"BeginParameterGesture","id":3})";
constexpr const char* end_rate = R"({"type":"EndParameterGesture","id":3})";

} // namespace

TEST_F(TickTest, DragOverSeveralTicksReachesTheHostAsBeginValuesEnd) {
    activate();
    post(begin_rate);
    post(set_rate(10));
    tick();
    Lines received = drain();
    post(set_rate(20));
    tick();
    for (auto& line : drain())
        received.push_back(line);
    // The mouse-up often brings the last value and the end into one tick.
    post(set_rate(30));
    post(end_rate);
    tick();
    for (auto& line : drain())
        received.push_back(line);
    // Across three ticks the host sees one begin, each value, and one end after the last value.
    EXPECT_EQ(received, (Lines{"begin 3", "value 3 10", "value 3 20", "value 3 30", "end 3"}));
    // A flush is requested once per tick that produced host events.
    EXPECT_EQ(host.count("params.request_flush"), 3);
    EXPECT_EQ(base(3), 30.0);
}

TEST_F(TickTest, EditorMessagesBecomeHostEventsInOneTick) {
    struct Case {
        const char* what;
        std::vector<std::string> messages;
        Lines host_events;
    };
    // Worked cases: 150 is clamped to 100. Setting 5 sends nothing, because the base is already 5.
    // Unknown ids, including 4294967295, are ignored. With two parameters, all begins come first,
    // then the values, then the ends.
    const Case cases[] = {
        {"a lone change is framed by a one-shot gesture",
         {set_rate(12.5)},
         {"begin 3", "value 3 12.5", "end 3"}},
        {"a gesture within one tick",
         {begin_rate, set_rate(7), end_rate},
         {"begin 3", "value 3 7", "end 3"}},
        {"the value of the last change, clamped",
         {set_rate(150)},
         {"begin 3", "value 3 100", "end 3"}},
        {"an equal value sends nothing", {set_rate(5)}, {}},
        {"an unknown id sends nothing", {R"({"type":"SetParameterValue","id":99,"base":1})"}, {}},
        {"a gesture of an unknown id sends nothing",
         {R"({"type":"BeginParameterGesture","id":75})", R"({"type":"EndParameterGesture","id":75})",
          R"({"type":"BeginParameterGesture","id":4294967295})"},
         {}},
        {"an end ahead of a new begin stays in place",
         {begin_rate, end_rate, begin_rate, set_rate(9)},
         {"begin 3", "end 3", "begin 3", "value 3 9"}},
        {"two parameters",
         {R"({"type":"SetParameterValue","id":0,"base":0.25})", set_rate(8)},
         {"begin 0", "begin 3", "value 0 0.25", "value 3 8", "end 0", "end 3"}},
    };
    for (const auto& c : cases) {
        // Calling SetUp again gives each case a fresh MainThread and clears the host's recorded
        // calls.
        SetUp();
        activate();
        for (const auto& m : c.messages)
            post(m);
        tick();
        EXPECT_EQ(drain(), c.host_events) << c.what;
        // A flush is requested exactly once when anything was sent, and never otherwise.
        EXPECT_EQ(host.count("params.request_flush"), c.host_events.empty() ? 0 : 1) << c.what;
    }
}

TEST_F(TickTest, ASecondBeginForARunningGestureSendsNothing) {
    activate();
    post(begin_rate);
    tick();
    EXPECT_EQ(drain(), (Lines{"begin 3"}));
    // The active gesture set drops the repeated begin, and later the repeated end.
    post(begin_rate);
    tick();
    EXPECT_EQ(drain(), Lines{});
    post(end_rate);
    post(end_rate);
    tick();
    EXPECT_EQ(drain(), (Lines{"end 3"}));
}

TEST_F(TickTest, ClosingTheEditorMidDragEndsTheGesture) {
    activate();
    post(begin_rate);
    post(set_rate(10));
    tick();
    EXPECT_EQ(drain(), (Lines{"begin 3", "value 3 10"}));
    // Once the web view is gone, the next tick closes every open gesture and empties
    // parameter_gestures.
    editor->open = false;
    tick();
    EXPECT_EQ(drain(), (Lines{"end 3"}));
    EXPECT_TRUE(main->tick_state.parameter_gestures.empty());
}

TEST_F(TickTest, FlushWhileInactiveWritesStraightToTheHostList) {
    // activate() is never called, so there is no queue producer and inactive_flush_tick writes
    // into the given out list. Input ids 7 and 8 carry a value and a modulation, and the unknown
    // id 4242 is ignored.
    post(set_rate(10));
    nivora::testing::InputEvents in;
    in.add_param_value(7, 0.25);
    in.add_param_mod(8, 0.5);
    in.add_param_value(4242, 1.0);
    OutputEvents out;
    inactive_flush_tick(*main, in.clap(), out.clap());
    EXPECT_EQ(describe(out), (Lines{"begin 3", "value 3 10", "end 3"}));
    EXPECT_FALSE(main->tick_state.request_flush);
    EXPECT_EQ(host.count("params.request_flush"), 0);
    // The host's changes are applied to the fields and reported to the editor, but are not sent
    // back in the out list.
    EXPECT_EQ(base(7), 0.25);
    EXPECT_EQ(main->fields.field(8).modulation(), 0.5);
    // The host's own changes are shown to the editor, not echoed to the host.
    EXPECT_EQ(editor->names(), (Lines{"VeskPlugin__ParameterValue", "VeskPlugin__ParameterValue"}));
    EXPECT_EQ(editor->events[0].detail, R"({"id":7,"base":0.25,"mod":0.0})");
    EXPECT_EQ(editor->events[1].detail, R"({"id":8,"base":0.0,"mod":0.5})");
}

TEST_F(TickTest, EditorChangesWhileInactiveWaitForTheHostsNextFlush) {
    post(begin_rate);
    post(set_rate(10));
    tick();
    post(set_rate(11));
    post(set_rate(12));
    tick();
    post(end_rate);
    tick();
    // Asked once: a host that does not flush is not asked again with every change.
    EXPECT_EQ(host.count("params.request_flush"), 1);
    OutputEvents out;
    inactive_flush_tick(*main, nullptr, out.clap());
    // The three changes fold into one gesture carrying the newest value, 12.
    EXPECT_EQ(describe(out), (Lines{"begin 3", "value 3 12", "end 3"}));

    // Pending notifications go out through the queue once the instance is activated; after the
    // host's flush, a new change asks for one again.
    post(set_rate(13));
    tick();
    // After the host's flush, the new change raises a second request. Activation then sends the
    // waiting events through the queue.
    EXPECT_EQ(host.count("params.request_flush"), 2);
    activate();
    tick();
    EXPECT_EQ(drain(), (Lines{"begin 3", "value 3 13", "end 3"}));
}

TEST_F(TickTest, TwoRequestStateMessagesGiveOneFullPush) {
    post(R"({"type":"RequestState"})");
    post(R"({"type":"RequestState"})");
    tick();
    // A single push contains the transport, 11 parameter values in table order, the audio state,
    // and a final StatePushed with no detail.
    Lines expected = {"VeskPlugin__Transport"};
    for (int i = 0; i < 11; ++i)
        expected.push_back("VeskPlugin__ParameterValue");
    expected.push_back("VeskPlugin__AudioState");
    expected.push_back("VeskPlugin__StatePushed");
    EXPECT_EQ(editor->names(), expected);
    EXPECT_EQ(editor->events[1].detail, R"({"id":0,"base":0.5,"mod":0.0})");
    EXPECT_EQ(editor->events[2].detail, R"({"id":13294,"base":0.0,"mod":0.0})");
    // events[12] is the audio state, which reports not activated because activate() was never
    // called.
    EXPECT_EQ(editor->events[12].detail, R"({"activated":false})");
    EXPECT_EQ(editor->events.back().detail, std::nullopt);
}

// Only the text that fails to parse is logged at error level, with its content. The unknown type,
// the missing base and the array leave no error record, and the valid change after them still
// reaches the host.
TEST_F(TickTest, BadJsonIsLoggedWithItsTextAndTheTickGoesOn) {
    activate();
    CapturedLog log;
    post("{not json");
    post(R"({"type":"NoSuchMessage"})");
    post(R"({"type":"SetParameterValue","id":3})");
    post(R"([1,2])");
    post(set_rate(10));
    tick();
    EXPECT_EQ(drain(), (Lines{"begin 3", "value 3 10", "end 3"}));
    int errors = 0;
    for (const auto& record : log.records) {
        // rfind with position 0 only matches at the start, so this keeps just records with the
        // "error" prefix.
        if (record.rfind("error", 0) != 0) continue;
        ++errors;
        EXPECT_EQ(record.find("error vesk_plugin::shell::main_thread: Error deserializing message "
                              "from web view: "),
                  0u)
            << record;
        EXPECT_NE(record.find(". Message content: {not json"), std::string::npos) << record;
    }
    EXPECT_EQ(errors, 1);
}

TEST_F(TickTest, BuiltinMessagesGoToTheEditorHostInOrder) {
    post(R"({"type":"SetKeyboardCapture","active":true})");
    post(R"({"type":"ErrorAcknowledged","id":4})");
    tick();
    // Builtins reach handle_builtin in the order they were posted.
    ASSERT_EQ(editor->builtins.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<editor_message::SetKeyboardCapture>(editor->builtins[0]));
    EXPECT_EQ(std::get<editor_message::ErrorAcknowledged>(editor->builtins[1]).id, 4u);
}

TEST_F(TickTest, AudioThreadValuesAndTempoReachTheEditor) {
    activate();
    // A value the audio thread took from host automation.
    main->parked_audio_fields->field(3).set_base(50.0);
    main->tempo->exchange(140.0);
    tick();
    EXPECT_EQ(editor->names(), (Lines{"VeskPlugin__Transport", "VeskPlugin__ParameterValue"}));
    EXPECT_EQ(editor->events[0].detail, R"({"tempo":140.0})");
    EXPECT_EQ(editor->events[1].detail, R"({"id":3,"base":50.0,"mod":0.0})");
    EXPECT_EQ(drain(), Lines{});
    editor->events.clear();
    tick();
    EXPECT_TRUE(editor->events.empty());
}

TEST_F(TickTest, ANestedMainThreadCallbackIsDeferred) {
    editor->gui_ticks = 0;
    int nested = 0;
    // The callback re-enters on_main_thread_tick from inside gui_tick. The inner call does not run
    // gui_tick again (gui_ticks stays 1); it asks the host for a callback instead, and the next
    // tick runs normally.
    editor->on_gui_tick = [&](MainThread& m) {
        if (nested++ == 0) on_main_thread_tick(m);
    };
    tick();
    EXPECT_EQ(editor->gui_ticks, 1);
    EXPECT_EQ(host.count("request_callback"), 1);
    editor->on_gui_tick = nullptr;
    tick();
    EXPECT_EQ(editor->gui_ticks, 2);
}

TEST_F(TickTest, PushedErrorsAreShownAndKeptPending) {
    // An error pushed while the editor is open is dispatched at once. One pushed while it is
    // closed is only kept. After id 0 is acknowledged, the full push carries the remaining error,
    // id 1, right after the transport event.
    push_error(*main, "Could not load preset$nHall.nvr");
    editor->open = false;
    push_error(*main, "second");
    EXPECT_EQ(editor->names(), Lines{"VeskPlugin__Error"});
    EXPECT_EQ(editor->events[0].detail, R"({"id":0,"message":"Could not load preset$nHall.nvr"})");
    editor->open = true;
    main->tick_state.errors.acknowledge(0);
    editor->events.clear();
    post(R"({"type":"RequestState"})");
    tick();
    ASSERT_GE(editor->events.size(), 2u);
    EXPECT_EQ(editor->events[1].detail, R"({"id":1,"message":"second"})");
}

namespace {

// The preset hook exposes a PresetMetaDomain and records every dirty level passed to it. A load
// happens only when load_next is armed: it sets field 3 to 42 and reports success.
class RecordingPresets final : public PresetHooks {
  public:
    nivora::state::PresetMetaDomain meta{"PresetMeta", {}, true};
    std::vector<DirtyCheck> levels;
    bool load_next = false;
    nivora::state::StateDomain& preset_meta_domain() override { return meta; }
    void update_dirty_mark(MainThread&, DirtyCheck level) override { levels.push_back(level); }
    bool load_requested_preset(MainThread& main, TickContext&) override {
        // std::exchange disarms the flag, so each arming yields exactly one load.
        if (!std::exchange(load_next, false)) return false;
        main.fields.field(3).set_base(42.0);
        return true;
    }
};

// The undo hook logs field changes, editor undo and redo counts with the gesture flag, and
// commits. on_editor_requests lets a test act on the tick context while requests are handled.
class RecordingUndo final : public UndoHooks, public nivora::state::UndoDomainHook {
  public:
    nivora::state::UndoStateDomain domain{*this};
    std::vector<std::string> calls;
    std::function<void(TickContext&)> on_editor_requests;

    nivora::state::StateDomain& undo_domain() override { return domain; }
    void record_field_changes(MainThread&, TickContext& tick) override {
        for (const auto& change : tick.undo_field_changes) {
            // std::to_string of a double prints six decimals, so a change to 10 is logged as
            // "field 3 10.000000".
            calls.push_back("field " + std::to_string(change.id) + " " +
                            std::to_string(std::get<double>(change.value)));
        }
    }
    void handle_editor_requests(MainThread&, TickContext& tick, int undo, int redo,
                                bool gesture_active) override {
        if (undo + redo > 0) {
            calls.push_back("editor undo " + std::to_string(undo) + " redo " +
                            std::to_string(redo) + (gesture_active ? " in gesture" : ""));
        }
        if (on_editor_requests) on_editor_requests(tick);
    }
    void commit(MainThread&) override { calls.push_back("commit"); }

    nivora::state::UndoPayload undo_payload() const override { return {}; }
    void replace_history(nivora::state::UndoPayload) override {}
    std::string editor_detail() const override { return R"({"canUndo":false,"canRedo":false})"; }
};

} // namespace

class TickWithModulesTest : public TickTest {
  protected:
    void SetUp() override {
        TickTest::SetUp();
        auto p = std::make_unique<RecordingPresets>();
        presets = p.get();
        main->tick_state.install_presets(std::move(p));
        auto u = std::make_unique<RecordingUndo>();
        undo = u.get();
        main->tick_state.install_undo(std::move(u));
        // One tick flushes the events the new hooks produce first; the recordings are then
        // cleared, so each test starts from quiet.
        tick();
        editor->events.clear();
        presets->levels.clear();
        undo->calls.clear();
    }
    RecordingPresets* presets = nullptr;
    RecordingUndo* undo = nullptr;
};

TEST_F(TickWithModulesTest, FullPushReplacesTheSeparateDomainEvents) {
    presets->meta.set({std::nullopt, "Hall", true});
    undo->domain.notify_watchers();
    post(R"({"type":"RequestState"})");
    tick();
    const Lines names = editor->names();
    // The full push carries the undo and preset meta domain states at indexes 12 and 13, 16 events
    // in all, instead of separate domain events. A tick with no change sends nothing, and changing
    // the meta sends only its domain event.
    ASSERT_EQ(names.size(), 16u);
    EXPECT_EQ(names[12], "StateDomain_Undo");
    EXPECT_EQ(names[13], "StateDomain_PresetMeta");
    EXPECT_EQ(editor->events[13].detail,
              R"({"pathInPresetDir":null,"displayName":"Hall","dirty":true})");
    editor->events.clear();
    tick();
    EXPECT_TRUE(editor->events.empty());

    presets->meta.set({std::nullopt, "Room", false});
    tick();
    EXPECT_EQ(editor->names(), Lines{"StateDomain_PresetMeta"});
}

TEST_F(TickWithModulesTest, UndoSeesFieldChangesAndCommitsOnlyOutsideGestures) {
    post(begin_rate);
    post(set_rate(10));
    post(R"({"type":"Undo"})");
    post(R"({"type":"Undo"})");
    post(R"({"type":"Redo"})");
    tick();
    // The field change is recorded. The two undos and one redo are reported together and flagged
    // as in a gesture because 3 is still open, and no commit happens until the end.
    EXPECT_EQ(undo->calls, (Lines{"field 3 10.000000", "editor undo 2 redo 1 in gesture"}));
    EXPECT_EQ(presets->levels, std::vector<DirtyCheck>{DirtyCheck::Changed});
    undo->calls.clear();
    post(end_rate);
    tick();
    EXPECT_EQ(undo->calls, Lines{"commit"});
}

TEST_F(TickWithModulesTest, HostAutomationMarksDirtyButAHostLoadDoesNot) {
    main->parked_audio_fields->field(3).set_base(50.0);
    tick();
    main->parked_audio_fields->field(3).set_base(60.0);
    main->tick_state.state_just_loaded_by_host = true;
    tick();
    main->parked_audio_fields->field(8).set_modulation(0.5);
    tick();
    // Automation marks the preset Changed. The same kind of change right after a host load gives
    // None, and so does a change to modulation only.
    EXPECT_EQ(presets->levels,
              (std::vector<DirtyCheck>{DirtyCheck::Changed, DirtyCheck::None, DirtyCheck::None}));
}

TEST_F(TickWithModulesTest, APresetLoadReportsEveryValueAndResetsTheEngine) {
    activate();
    presets->load_next = true;
    tick();
    Lines expected;
    for (const auto& value : main->fields.base_values()) {
        std::string text = std::to_string(value.value);
        // Trailing zeros are trimmed as describe does, so "42.000000" becomes "42".
        text.erase(text.find_last_not_of('0') + 1);
        if (text.back() == '.') text.pop_back();
        expected.push_back("value " + std::to_string(value.id) + " " + text);
    }
    // A preset load sends every field to the host as a bare value event, with no gestures, in
    // base_values order.
    EXPECT_EQ(drain(), expected);
    EXPECT_EQ(base(3), 42.0);
    EXPECT_TRUE(main->engine_reset->take());
    // The undo hook sees one change per field (11), then the commit.
    EXPECT_EQ(undo->calls.size(), 11u + 1u); // every field, then the commit
}

TEST_F(TickWithModulesTest, ALeftoverMessageIsAnAssertionNotAnAbort) {
    // A message left unhandled after the hooks run makes the tick throw std::logic_error with this
    // assertion text.
    undo->on_editor_requests = [](TickContext& tick) {
        tick.unhandled_editor_messages.push_back(
            BuiltinMessage{editor_message::SetKeyboardCapture{true}});
    };
    try {
        tick();
        FAIL() << "no assertion";
    } catch (const std::logic_error& error) {
        EXPECT_STREQ(error.what(), "assertion failed: tick.unhandled_editor_messages.is_empty()");
    }
    undo->on_editor_requests = nullptr;
    // running is reset after the throw, so the next tick is not treated as nested and runs
    // gui_tick again.
    EXPECT_FALSE(main->tick_state.running);
    editor->gui_ticks = 0;
    tick();
    EXPECT_EQ(editor->gui_ticks, 1);
}
