// Undo and redo requests the host made through "clap.undo_delta/4", waiting for the next tick.
// Filled by the extension's callbacks and emptied by the tick, both on the main thread.
#pragma once

#include "framework/state/byte_stream.h"

#include <utility>
#include <vector>

namespace nivora::shell {

struct HostUndoRequest {
    bool redo = false;  // false: undo
    state::Bytes delta; // a copy of the host's bytes
};

// [main thread]
class HostUndoQueue {
  public:
    void push(HostUndoRequest request) { requests_.push_back(std::move(request)); }
    // Every request, oldest first.
    std::vector<HostUndoRequest> take_all() { return std::exchange(requests_, {}); }

  private:
    std::vector<HostUndoRequest> requests_;
};

} // namespace nivora::shell
