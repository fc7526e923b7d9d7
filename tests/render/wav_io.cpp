/*
 * WAV reading and writing on libsndfile for the tests, plus test signals and level meters.
 * write_wav and read_wav convert between the per-channel vectors of Audio and libsndfile's
 * interleaved frames, where frame i of channel c sits at index i·channels+c; for example, the
 * right sample of stereo frame 3 is at index 7. noise gives seeded, repeatable noise, and peak and
 * rms_dbfs measure a frame range across all channels, cut short at each channel's end.
 */
#include "tests/render/wav_io.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <stdexcept>

namespace nivora::render::testing {

void write_wav(const std::filesystem::path& path, const Audio& audio, bool pcm16) {
    SF_INFO info{};
    info.samplerate = audio.sample_rate;
    info.channels = audio.channels;
    // The choice is only between 16-bit PCM and 32-bit float; float keeps test samples bit-exact
    // for the comparisons.
    info.format = SF_FORMAT_WAV | (pcm16 ? SF_FORMAT_PCM_16 : SF_FORMAT_FLOAT);
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    // With a null handle, sf_strerror reports why the last sf_open failed.
    if (file == nullptr) throw std::runtime_error(std::string("cannot write test WAV: ") + sf_strerror(nullptr));
    std::vector<float> interleaved(audio.frames() * static_cast<std::size_t>(audio.channels));
    for (std::size_t i = 0; i < audio.frames(); ++i) {
        for (int c = 0; c < audio.channels; ++c) interleaved[i * audio.channels + c] = audio.samples[c][i];
    }
    sf_writef_float(file, interleaved.data(), static_cast<sf_count_t>(audio.frames()));
    sf_close(file);
}

Audio read_wav(const std::filesystem::path& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) throw std::runtime_error("cannot read " + path.string() + ": " + sf_strerror(nullptr));
    std::vector<float> interleaved(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_float(file, interleaved.data(), info.frames);
    sf_close(file);
    Audio audio;
    audio.sample_rate = info.samplerate;
    audio.channels = info.channels;
    // The format word is split into its container part and its sample-encoding part, which the
    // tests check separately.
    audio.major_format = info.format & SF_FORMAT_TYPEMASK;
    audio.subtype = info.format & SF_FORMAT_SUBMASK;
    audio.samples.assign(static_cast<std::size_t>(info.channels), std::vector<float>(static_cast<std::size_t>(info.frames)));
    for (std::size_t i = 0; i < static_cast<std::size_t>(info.frames); ++i) {
        for (int c = 0; c < info.channels; ++c) audio.samples[c][i] = interleaved[i * info.channels + c];
    }
    return audio;
}

Audio noise(int sample_rate, int channels, std::size_t frames, unsigned seed) {
    std::mt19937 random(seed);
    Audio audio;
    audio.sample_rate = sample_rate;
    audio.channels = channels;
    audio.samples.assign(static_cast<std::size_t>(channels), std::vector<float>(frames));
    for (auto& channel : audio.samples) {
        // mt19937 gives values from 0 to 2^32-1, and dividing by 2^32 maps them to [0, 1). In
        // float the largest draws round up to 1.0, so after subtracting 0.5 the range is [-0.5,
        // 0.5] with both ends included. The channels are filled in turn from one generator, so
        // channel 0 is the same whatever the channel count.
        for (float& sample : channel) sample = static_cast<float>(random()) / 4294967296.0f - 0.5f;
    }
    return audio;
}

double rms_dbfs(const Audio& audio, std::size_t first, std::size_t last) {
    double sum = 0.0;
    std::size_t count = 0;
    for (const auto& channel : audio.samples) {
        // The sum is done in double and counts samples of every channel, so this is the mean
        // square over all of them.
        for (std::size_t i = first; i < std::min(last, channel.size()); ++i, ++count) sum += double(channel[i]) * channel[i];
    }
    // 10·log10 of the mean square equals 20·log10 of the RMS; a constant 0.5, for example, gives
    // 10·log10(0.25) ≈ -6.02 dB. An empty range or pure silence gives -infinity.
    return count == 0 || sum == 0.0 ? -INFINITY : 10.0 * std::log10(sum / static_cast<double>(count));
}

float peak(const Audio& audio, std::size_t first, std::size_t last) {
    float largest = 0.0f;
    for (const auto& channel : audio.samples) {
        // Returns 0 for an empty range. std::max keeps `largest` when the sample is NaN, so NaN
        // samples do not raise the peak.
        for (std::size_t i = first; i < std::min(last, channel.size()); ++i) largest = std::max(largest, std::fabs(channel[i]));
    }
    return largest;
}

} // namespace nivora::render::testing
