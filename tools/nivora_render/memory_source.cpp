/*
 * Serves an in-memory interleaved buffer frame by frame: next_frame_ advances with each read, and
 * a read near the end copies only what remains, so reads after the last frame return 0 and never
 * fail.
 */
#include "tools/nivora_render/memory_source.h"

#include <algorithm>

namespace nivora::render {

MemorySource::MemorySource(double sample_rate, std::uint32_t channels, std::vector<float> interleaved)
    : sample_rate_(sample_rate), channels_(channels), samples_(std::move(interleaved)) {}

Result<std::size_t> MemorySource::read(float* interleaved, std::size_t frames) {
    const std::size_t count = std::min<std::size_t>(frames, frame_count() - next_frame_);
    const auto first = samples_.begin() + static_cast<std::ptrdiff_t>(next_frame_ * channels_);
    std::copy(first, first + static_cast<std::ptrdiff_t>(count * channels_), interleaved);
    next_frame_ += count;
    return count;
}

} // namespace nivora::render
