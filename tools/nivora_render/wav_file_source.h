// An AudioSource reading a sound file (WAV or any format libsndfile knows) in chunks.
#pragma once

#include "tools/nivora_render/audio_source.h"

#include <memory>
#include <sndfile.h> // SNDFILE: its struct tag differs between libsndfile releases
#include <string>


namespace nivora::render {

class WavFileSource final : public AudioSource {
public:
    // Fails with a one-line reason when the file cannot be opened, is no sound file, or has
    // other than one or two channels (the plug-in's ports are stereo).
    static Result<std::unique_ptr<WavFileSource>> open(const std::string& path);
    ~WavFileSource() override;
    WavFileSource(const WavFileSource&) = delete;
    WavFileSource& operator=(const WavFileSource&) = delete;

    double sample_rate() const override { return sample_rate_; }
    std::uint32_t channel_count() const override { return channels_; }
    std::uint64_t frame_count() const override { return frames_; }
    Result<std::size_t> read(float* interleaved, std::size_t frames) override;

private:
    WavFileSource(std::string path, SNDFILE* file, double sample_rate, std::uint32_t channels, std::uint64_t frames);
    std::string path_;
    SNDFILE* file_;
    double sample_rate_;
    std::uint32_t channels_;
    std::uint64_t frames_;
};

} // namespace nivora::render
