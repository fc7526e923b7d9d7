// Decides where the reverb's tail ends: once the output has stayed below the silence threshold
// for the hold time, or when the tail reaches its cap.
#pragma once

#include <cstdint>

namespace nivora::render {

class TailTracker {
public:
    // Counts in frames; threshold as a linear sample magnitude.
    TailTracker(std::uint64_t hold_frames, std::uint64_t cap_frames, float threshold);

    // Feeds the next stereo frame of the tail; true when the tail ends with this frame (the
    // frame belongs to the output).
    bool ends_with(float left, float right);

    std::uint64_t frames() const { return frames_; }

private:
    std::uint64_t hold_frames_;
    std::uint64_t cap_frames_;
    float threshold_;
    std::uint64_t frames_ = 0;
    std::uint64_t quiet_frames_ = 0;
};

} // namespace nivora::render
