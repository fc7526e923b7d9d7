// Gesture and value events made while the instance is not activated, kept until the host's next
// flush (or activation) so that the host learns of editor changes it would otherwise never see.
// A host that neither flushes nor activates for a long time must not make them pile up: each
// parameter keeps only what the host needs to end up where the editor is.
#pragma once

#include "shell/util/param_event.h"

#include <cstdint>
#include <vector>

namespace nivora::shell {

// [main thread]
class PendingHostNotifications {
  public:
    // Folds the event into its parameter's entry; parameters keep the order of their first
    // event. A value replaces the parameter's earlier one.
    void append(const ParamEvent& event);

    bool empty() const { return entries_.empty(); }

    // Per parameter, at most four events: the end of a gesture the host already had open, one
    // gesture begin, the newest value and that gesture's end (left out while the editor's
    // gesture is still open). Without a begin of its own the value stays inside the gesture the
    // host has open. Empties the store.
    std::vector<ParamEvent> take_all();

  private:
    struct Entry {
        std::uint32_t id = 0;
        // An end arrived before any begin: it closes a gesture the host heard of earlier.
        bool ends_earlier_gesture = false;
        bool began = false;
        bool open = false;
        bool has_value = false;
        double value = 0.0;
    };

    Entry& entry(std::uint32_t id);

    std::vector<Entry> entries_;
};

} // namespace nivora::shell
