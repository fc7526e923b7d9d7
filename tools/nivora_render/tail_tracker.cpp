/*
 * Counts every frame fed and the current run of quiet frames; a loud frame resets the run, and the
 * tail ends on whichever of the hold or the cap is reached first.
 */
#include "tools/nivora_render/tail_tracker.h"

#include <cmath>

namespace nivora::render {

TailTracker::TailTracker(std::uint64_t hold_frames, std::uint64_t cap_frames, float threshold)
    : hold_frames_(hold_frames), cap_frames_(cap_frames), threshold_(threshold) {}

bool TailTracker::ends_with(float left, float right) {
    ++frames_;
    // Written so that a NaN sample is not quiet.
    const bool quiet = std::fabs(left) < threshold_ && std::fabs(right) < threshold_;
    quiet_frames_ = quiet ? quiet_frames_ + 1 : 0;
    return quiet_frames_ >= hold_frames_ || frames_ >= cap_frames_;
}

} // namespace nivora::render
