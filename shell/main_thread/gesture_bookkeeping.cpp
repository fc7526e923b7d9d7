/*
 * Tracks the ids the editor has an open gesture for and turns one tick's gesture events and
 * parameter changes into the host's event order. ActiveGestureSet is a vector searched linearly,
 * kept in begin order, and kept free of duplicates by insert. apply_gesture_list filters the
 * editor's events against the set, and add_one_shot_gestures wraps changes that belong to no
 * gesture in their own begin and end. host_notifications then orders begins, values and ends so
 * that each gesture's last value comes before its end.
 */
#include "shell/main_thread/gesture_bookkeeping.h"

#include <algorithm>

namespace nivora::shell {

bool ActiveGestureSet::insert(std::uint32_t id) {
    if (contains(id)) return false;
    ids_.push_back(id);
    return true;
}

bool ActiveGestureSet::erase(std::uint32_t id) {
    const auto it = std::find(ids_.begin(), ids_.end(), id);
    if (it == ids_.end()) return false;
    ids_.erase(it);
    return true;
}

bool ActiveGestureSet::contains(std::uint32_t id) const {
    return std::find(ids_.begin(), ids_.end(), id) != ids_.end();
}

std::vector<GestureEvent> apply_gesture_list(ActiveGestureSet& active,
                                             const std::vector<GestureEvent>& list,
                                             bool editor_open) {
    std::vector<GestureEvent> kept;
    // With the editor closed the list is ignored entirely. Running gestures [3, 7] give ends for 3
    // and then 7, and the set is emptied.
    if (!editor_open) {
        for (const std::uint32_t id : active.ids())
            kept.push_back({id, false});
        active.clear();
        return kept;
    }
    for (const GestureEvent& event : list) {
        // A begin of 5 while 5 runs, or an end of 5 when it does not run, leaves the set unchanged
        // and is dropped. So no duplicate begin or orphan end is passed on.
        const bool changed = event.begin ? active.insert(event.id) : active.erase(event.id);
        if (changed) kept.push_back(event);
    }
    return kept;
}

void add_one_shot_gestures(std::vector<GestureEvent>& events, const ActiveGestureSet& active,
                           const std::vector<ParamValue>& changes) {
    for (const ParamValue& change : changes) {
        // An end without a begin in this tick closes a gesture that was running when the tick
        // began: the change is its last value, which goes out before that end.
        const bool in_gesture = std::any_of(
            events.begin(), events.end(), [&](const GestureEvent& e) { return e.id == change.id; });
        if (in_gesture || active.contains(change.id)) continue;
        // Example: a change to id 4 with no event for 4 and no running gesture adds a begin of 4,
        // then an end of 4.
        events.push_back({change.id, true});
        events.push_back({change.id, false});
    }
}

std::vector<ParamEvent> host_notifications(const std::vector<GestureEvent>& events,
                                           const std::vector<ParamValue>& changes) {
    std::vector<ParamEvent> in_place;
    std::vector<ParamEvent> deferred_ends;
    for (auto it = events.begin(); it != events.end(); ++it) {
        if (it->begin) {
            in_place.push_back(ParamEvent::gesture_begin(it->id));
            continue;
        }
        const std::uint32_t id = it->id;
        // An end that is followed later by a begin of the same id stays in place, so the two keep
        // their order. Events [end 2, begin 2] with a change to 2 give end 2, begin 2, value 2,
        // leaving the new gesture open.
        const bool begins_again = std::any_of(
            it + 1, events.end(), [&](const GestureEvent& e) { return e.begin && e.id == id; });
        (begins_again ? in_place : deferred_ends).push_back(ParamEvent::gesture_end(id));
    }
    std::vector<ParamEvent> notifications = std::move(in_place);
    for (const ParamValue& change : changes) {
        notifications.push_back(ParamEvent::value_change(change.id, change.value));
    }
    // All other ends go last, after every value: [begin 4, end 4] with a change to 4 gives begin
    // 4, value 4, end 4.
    notifications.insert(notifications.end(), deferred_ends.begin(), deferred_ends.end());
    return notifications;
}

} // namespace nivora::shell
