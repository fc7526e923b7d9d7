// The undo recorder: gathers the changes of one user action (everything inside a parameter or
// property gesture, or one tick's changes) into an open accumulation, tells a host that offers
// "clap.undo/4" when a change begins, and commits the accumulation as one undo step once no
// gesture is active. It also watches the domains whose changes matter to undo. [main thread]
#pragma once

#include "framework/state/state_domain.h"
#include "shell/undo/host_undo.h"
#include "shell/undo/undo_history.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace nivora::shell {

class UndoRecorder {
  public:
    // Merges `changes` into the open accumulation, or opens one with them. The host hears
    // `begin_change` when a change is open and a gesture runs, or when an open change's gesture
    // ended, unless it already heard it.
    void record(const UndoStepRecord& changes, bool gesture_active, const HostUndo& host);

    // Closes the accumulation. A change that differs from the values at the head becomes a new
    // step (the host hears `change_made` "Change" with the delta); one that changes nothing
    // ends an open host change with `cancel_change`. True when a step was pushed.
    bool commit(UndoHistory& history, const HostUndo& host);

    // Forgets the open accumulation (a host state load replaced everything); a change the host
    // was told about is cancelled.
    void drop_accumulation(const HostUndo& host);

    std::optional<UndoStepRecord>& accumulation() { return accumulation_; }
    bool host_gesture() const { return host_gesture_; }

    // Watches `domain` for the undo change bit.
    void watch(state::StateDomain& domain);
    // The names of the watched domains whose undo bit was set; the bits are cleared.
    std::vector<std::string> take_changed_domains();
    // Clears every watched domain's undo bit.
    void clear_watchers();

  private:
    struct Watched {
        std::string name;
        std::shared_ptr<state::DomainWatcher> watcher;
    };

    std::optional<UndoStepRecord> accumulation_;
    // Between the host's begin_change and its change_made or cancel_change.
    bool host_gesture_ = false;
    std::vector<Watched> watched_;
};

} // namespace nivora::shell
