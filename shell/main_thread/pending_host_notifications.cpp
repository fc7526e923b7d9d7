/*
 * Collects host notifications per parameter id until they are taken, folding each id's events into
 * flags plus its latest value. take_all then replays each id in a fixed order. Entries keep the
 * order in which ids first appear, and taking them empties the store.
 */
#include "shell/main_thread/pending_host_notifications.h"

#include <utility>

namespace nivora::shell {

// Creates an entry on first mention, found by linear search, so the entry order is the order in
// which ids first appear.
PendingHostNotifications::Entry& PendingHostNotifications::entry(std::uint32_t id) {
    for (Entry& e : entries_) {
        if (e.id == id) return e;
    }
    entries_.push_back(Entry{id});
    return entries_.back();
}

void PendingHostNotifications::append(const ParamEvent& event) {
    Entry& e = entry(event.param_id);
    switch (event.kind) {
    case ParamEventKind::GestureBegin:
        e.began = true;
        e.open = true;
        break;
    case ParamEventKind::GestureEnd:
        // An end closes this batch's own gesture if it is open. An end before any begin in the
        // batch is marked as closing a gesture opened earlier. An end after an already closed
        // begin is absorbed.
        if (e.open) {
            e.open = false;
        } else if (!e.began) {
            e.ends_earlier_gesture = true;
        }
        break;
    case ParamEventKind::Value:
        e.has_value = true;
        // Only the last value per id survives: values 0.2 then 0.5 leave 0.5.
        e.value = event.value;
        break;
    }
}

std::vector<ParamEvent> PendingHostNotifications::take_all() {
    std::vector<ParamEvent> events;
    const auto push = [&](ParamEventKind kind, std::uint32_t id, double value = 0.0) {
        events.push_back(ParamEvent{kind, id, value});
    };
    for (const Entry& e : std::exchange(entries_, {})) {
        if (!e.began) {
            // The tick sends a value without a gesture of its own only inside a gesture the
            // host already has open: it stays there.
            if (e.has_value) push(ParamEventKind::Value, e.id, e.value);
            if (e.ends_earlier_gesture) push(ParamEventKind::GestureEnd, e.id);
            continue;
        }
        // For an id that began, the replay order is: any earlier gesture's end, the begin, the
        // last value, then the end unless the gesture is still open. For example, end, begin, 0.5,
        // end arrive as end, begin, 0.5, end.
        if (e.ends_earlier_gesture) push(ParamEventKind::GestureEnd, e.id);
        push(ParamEventKind::GestureBegin, e.id);
        if (e.has_value) push(ParamEventKind::Value, e.id, e.value);
        if (!e.open) push(ParamEventKind::GestureEnd, e.id);
    }
    return events;
}

} // namespace nivora::shell
