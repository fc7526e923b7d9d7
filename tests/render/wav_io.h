// Small WAV helpers for the tests, on libsndfile.
#pragma once

#include <filesystem>
#include <vector>

namespace nivora::render::testing {

struct Audio {
    int sample_rate = 0;
    int channels = 0;
    int major_format = 0; // SF_FORMAT_TYPEMASK part
    int subtype = 0;      // SF_FORMAT_SUBMASK part
    std::vector<std::vector<float>> samples; // per channel
    std::size_t frames() const { return samples.empty() ? 0 : samples[0].size(); }
};

// Writes 16-bit PCM when `pcm16`, else 32-bit float.
void write_wav(const std::filesystem::path& path, const Audio& audio, bool pcm16 = false);
Audio read_wav(const std::filesystem::path& path);

// Uniform noise in [-0.5, 0.5], fixed by the seed.
Audio noise(int sample_rate, int channels, std::size_t frames, unsigned seed);

// RMS in dBFS over the frames [first, last) of all channels.
double rms_dbfs(const Audio& audio, std::size_t first, std::size_t last);
float peak(const Audio& audio, std::size_t first, std::size_t last);

} // namespace nivora::render::testing
