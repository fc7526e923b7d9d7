// Gesture and value events made while the instance is not activated, kept in order until the
// host's next flush (or the first tick after activation) so that the host learns of editor
// changes it would otherwise never see.
#pragma once

#include "shell/util/param_event.h"

#include <utility>
#include <vector>

namespace nivora::shell {

// [main thread]
class PendingHostNotifications {
  public:
    // Appends the event. A value replaces an earlier value of the same id when no gesture event
    // of that id lies between them, so a long wait for the host's flush keeps one value per
    // parameter and gesture, not every step of a drag.
    void append(const ParamEvent& event);

    bool empty() const { return events_.empty(); }
    std::vector<ParamEvent> take_all() { return std::exchange(events_, {}); }

  private:
    std::vector<ParamEvent> events_;
};

} // namespace nivora::shell
