// Where the rendered audio comes from: a file read in chunks, or a signal held in memory.
#pragma once

#include "framework/result.h"

#include <cstddef>
#include <cstdint>

namespace nivora::render {

class AudioSource {
public:
    virtual ~AudioSource() = default;
    virtual double sample_rate() const = 0;
    virtual std::uint32_t channel_count() const = 0;
    virtual std::uint64_t frame_count() const = 0;
    // Reads up to `frames` interleaved frames; fewer (0 at the end) when the source runs out.
    virtual Result<std::size_t> read(float* interleaved, std::size_t frames) = 0;
};

} // namespace nivora::render
