// An AudioSource over interleaved samples held in memory (the built-in demo).
#pragma once

#include "tools/nivora_render/audio_source.h"

#include <vector>

namespace nivora::render {

class MemorySource final : public AudioSource {
public:
    MemorySource(double sample_rate, std::uint32_t channels, std::vector<float> interleaved);

    double sample_rate() const override { return sample_rate_; }
    std::uint32_t channel_count() const override { return channels_; }
    // Integer division: trailing samples that do not fill a whole frame are never counted or read.
    std::uint64_t frame_count() const override { return samples_.size() / channels_; }
    Result<std::size_t> read(float* interleaved, std::size_t frames) override;

private:
    double sample_rate_;
    std::uint32_t channels_;
    std::vector<float> samples_;
    // The frame the next read starts at; only read moves it and nothing rewinds it, so the samples
    // can be read through once.
    std::size_t next_frame_ = 0;
};

} // namespace nivora::render
