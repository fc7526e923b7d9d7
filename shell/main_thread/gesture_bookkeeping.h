// How editor gestures become the host's gesture and value events within one tick.
#pragma once

#include "shell/fields/field_store.h"
#include "shell/util/param_event.h"

#include <cstdint>
#include <vector>

namespace nivora::shell {

struct GestureEvent {
    std::uint32_t id = 0;
    bool begin = true;

    bool operator==(const GestureEvent&) const = default;
};

// Ids whose gesture the editor began and has not ended, in the order they began. [main thread]
class ActiveGestureSet {
  public:
    bool insert(std::uint32_t id);
    bool erase(std::uint32_t id);
    bool contains(std::uint32_t id) const;
    bool empty() const { return ids_.empty(); }
    const std::vector<std::uint32_t>& ids() const { return ids_; }
    void clear() { ids_.clear(); }

  private:
    std::vector<std::uint32_t> ids_;
};

// Applies this tick's begins and ends to the set and returns those that changed it (a second
// begin of a running gesture, or an end of none, is dropped). With the editor closed, instead
// ends every running gesture, in the order they began, and empties the set.
std::vector<GestureEvent> apply_gesture_list(ActiveGestureSet& active,
                                             const std::vector<GestureEvent>& list,
                                             bool editor_open);

// Frames every change whose id has no gesture event among `events` and no running gesture with
// a begin and an end of its own (a one-shot gesture around an isolated change). A change whose
// gesture ends in this tick belongs to that gesture.
void add_one_shot_gestures(std::vector<GestureEvent>& events, const ActiveGestureSet& active,
                           const std::vector<ParamValue>& changes);

// The host's events of one tick: the begins and the ends followed by a new begin of the same id
// in place, then one value event per change, then the other ends. So the last value of a
// gesture reaches the host before its end.
std::vector<ParamEvent> host_notifications(const std::vector<GestureEvent>& events,
                                           const std::vector<ParamValue>& changes);

} // namespace nivora::shell
