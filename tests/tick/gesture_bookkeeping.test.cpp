/*
 * Tests the main thread's gesture bookkeeping in three steps. apply_gesture_list filters editor
 * begin and end events against the set of running gestures, add_one_shot_gestures frames lone
 * value changes in a begin and an end, and host_notifications orders gestures and values into the
 * list sent to the host. A separate test feeds PendingHostNotifications events a host has not
 * taken yet and checks that each parameter collapses into balanced gestures around its newest
 * value. A local describe turns event lists into short strings so the tables compare readable
 * lines.
 */
#include "shell/main_thread/gesture_bookkeeping.h"

#include "shell/main_thread/pending_host_notifications.h"

#include <gtest/gtest.h>

using namespace nivora::shell;

namespace {

std::vector<std::string> describe(const std::vector<ParamEvent>& events) {
    std::vector<std::string> out;
    for (const auto& e : events) {
        const std::string id = std::to_string(e.param_id);
        switch (e.kind) {
        case ParamEventKind::GestureBegin:
            out.push_back("begin " + id);
            break;
        case ParamEventKind::GestureEnd:
            out.push_back("end " + id);
            break;
        case ParamEventKind::Value:
            // Values are cast to int, so only whole-number test values print exactly; 7.9 would
            // show as 7.
            out.push_back("value " + id + " " + std::to_string(static_cast<int>(e.value)));
            break;
        }
    }
    return out;
}

} // namespace

TEST(GestureBookkeeping, KeepsOnlyEventsThatChangeTheActiveSet) {
    ActiveGestureSet active;
    // Trace: the first {1,true} opens 1 and the duplicate begin is dropped. Ending 2, which is not
    // open, is dropped, then 3 opens and 1 closes. The set is left as {3}, and the true flag lets
    // the list apply.
    const auto kept =
        apply_gesture_list(active, {{1, true}, {1, true}, {2, false}, {3, true}, {1, false}}, true);
    EXPECT_EQ(kept, (std::vector<GestureEvent>{{1, true}, {3, true}, {1, false}}));
    EXPECT_EQ(active.ids(), std::vector<std::uint32_t>{3});

    active.insert(5);
    // With the flag false, the list itself ({7,true}) is discarded and every open gesture is
    // closed, here 3 then 5, which leaves the set empty.
    const auto closed = apply_gesture_list(active, {{7, true}}, false);
    EXPECT_EQ(closed, (std::vector<GestureEvent>{{3, false}, {5, false}}));
    EXPECT_TRUE(active.empty());
}

TEST(GestureBookkeeping, NotificationOrderTable) {
    struct Case {
        const char* what;
        std::vector<GestureEvent> events;
        std::vector<std::uint32_t> active;
        std::vector<ParamValue> changes;
        std::vector<std::string> expected;
    };
    // An end is moved behind the values of its id, unless a begin for the same id follows it. In
    // that case the end stays in front, so the old gesture closes before the new one opens. A
    // change with no running gesture gets one begin and one end per id, however many values it
    // has.
    const Case cases[] = {
        {"one-shot", {}, {}, {{3, 7}}, {"begin 3", "value 3 7", "end 3"}},
        {"one-shot once per id",
         {},
         {},
         {{3, 7}, {3, 8}},
         {"begin 3", "value 3 7", "value 3 8", "end 3"}},
        {"running gesture gets no one-shot", {}, {3}, {{3, 7}}, {"value 3 7"}},
        {"begun this tick", {{3, true}}, {3}, {{3, 7}}, {"begin 3", "value 3 7"}},
        {"end deferred behind the values", {{3, false}}, {}, {{3, 7}}, {"value 3 7", "end 3"}},
        {"end before a new begin stays",
         {{3, false}, {3, true}},
         {3},
         {{3, 7}},
         {"end 3", "begin 3", "value 3 7"}},
        {"gestures without values", {{1, true}, {2, false}}, {1}, {}, {"begin 1", "end 2"}},
    };
    for (const auto& c : cases) {
        ActiveGestureSet active;
        for (auto id : c.active)
            active.insert(id);
        auto events = c.events;
        add_one_shot_gestures(events, active, c.changes);
        EXPECT_EQ(describe(host_notifications(events, c.changes)), c.expected) << c.what;
    }
}

// A host that neither flushes nor activates must not make the waiting events pile up: each
// parameter folds into at most four events that leave the host's gestures balanced.
TEST(PendingHostNotifications, EachParameterKeepsItsNewestValueInsideBalancedGestures) {
    using E = ParamEvent;
    const auto begin = E::gesture_begin;
    const auto end = E::gesture_end;
    const auto value = E::value_change;
    struct Case {
        const char* what;
        std::vector<ParamEvent> appended;
        std::vector<std::string> expected;
    };
    // Consecutive gestures on one id merge and keep only the last value. A value with no begin
    // belongs to a gesture the host already has open, so no begin is added. An end followed by a
    // begin is kept when it closes that host-side gesture. Parameters come out in the order of
    // their first event, 4 before 3.
    const Case cases[] = {
        {"a drag over several ticks",
         {begin(3), value(3, 1), value(3, 2), end(3)},
         {"begin 3", "value 3 2", "end 3"}},
        {"one-shot changes fold into one",
         {begin(3), value(3, 1), end(3), begin(3), value(3, 2), end(3), begin(3), value(3, 5),
          end(3)},
         {"begin 3", "value 3 5", "end 3"}},
        {"a drag still running stays open",
         {begin(3), value(3, 1), value(3, 2)},
         {"begin 3", "value 3 2"}},
        {"inside the gesture the host has open",
         {value(3, 1), value(3, 2), end(3)},
         {"value 3 2", "end 3"}},
        {"the host's gesture ends and another begins",
         {value(3, 1), end(3), begin(3), value(3, 4), end(3), begin(3)},
         {"end 3", "begin 3", "value 3 4"}},
        {"parameters in the order of their first event",
         {begin(4), value(4, 9), end(4), begin(3), value(3, 1), end(3), begin(4), value(4, 8),
          end(4)},
         {"begin 4", "value 4 8", "end 4", "begin 3", "value 3 1", "end 3"}},
        {"a gesture without a value", {begin(1), end(1)}, {"begin 1", "end 1"}},
    };
    for (const Case& c : cases) {
        PendingHostNotifications pending;
        for (const ParamEvent& e : c.appended)
            pending.append(e);
        EXPECT_EQ(describe(pending.take_all()), c.expected) << c.what;
        // take_all hands over every waiting event and leaves nothing behind.
        EXPECT_TRUE(pending.empty()) << c.what;
    }
}
