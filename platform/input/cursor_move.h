// Moving the pointer with a zoom of the editor, so it stays over the same control: the point is
// scaled about the editor's screen origin. The sub-pixel part of each move is kept and added to
// the next one while the pointer has not moved in between, so repeated zooms do not drift.
#pragma once

#include "platform/input/cursor_lock_tracker.h"

#include <optional>

namespace nivora::platform {

// What one move leaves for the next: the sub-pixel part and the point the pointer was put on.
struct CursorRemainder {
    double x = 0.0;
    double y = 0.0;
    ScreenPoint point;
};

struct CursorMoveStep {
    ScreenPoint target; // where the pointer goes (rounded, within the 32-bit range)
    bool move = false;  // false when it is already there
    CursorRemainder remainder;
};

// Where the pointer goes for a zoom by `ratio` about `origin`, from `current`. A remainder counts
// only while the pointer still sits on the point it was last put on.
CursorMoveStep plan_cursor_move(ScreenPoint origin, ScreenPoint current, double ratio,
                                const std::optional<CursorRemainder>& kept);

// The remainder between zooms, one per editor. [main thread]
class CursorMove {
  public:
    // Takes the kept remainder: it is gone whatever happens next (no editor, a failed move).
    std::optional<CursorRemainder> take() {
        std::optional<CursorRemainder> taken = kept_;
        kept_.reset();
        return taken;
    }
    // The step happened, or needed no move: its remainder is kept for the next zoom.
    void completed(const CursorMoveStep& step) { kept_ = step.remainder; }

  private:
    std::optional<CursorRemainder> kept_;
};

} // namespace nivora::platform
