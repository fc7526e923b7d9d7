/*
 * Opens an input through libsndfile on a descriptor opened here, accepts only mono or stereo with
 * a positive sample rate, and then reads interleaved float frames on request; each error names the
 * file.
 */
#include "tools/nivora_render/wav_file_source.h"

#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace nivora::render {
namespace {

using Opened = Result<std::unique_ptr<WavFileSource>>;

std::string cannot_read(const std::string& path, const std::string& reason) {
    return "cannot read input file \"" + path + "\": " + reason;
}

} // namespace

Opened WavFileSource::open(const std::string& path) {
    // Opening the file ourselves gives the system's reason ("No such file or directory").
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Opened::failure(cannot_read(path, std::strerror(errno)));
    SF_INFO info{};
    // With SF_TRUE libsndfile closes the descriptor on sf_close, so only a failed open has to
    // close it by hand.
    SNDFILE* file = sf_open_fd(fd, SFM_READ, &info, SF_TRUE);
    if (file == nullptr) {
        ::close(fd);
        // A null handle asks libsndfile for the error of the last failed open.
        return Opened::failure(cannot_read(path, sf_strerror(nullptr)));
    }
    if (info.channels < 1 || info.channels > 2) {
        sf_close(file);
        return Opened::failure("input file \"" + path + "\" has " + std::to_string(info.channels) +
                               " channels; only mono and stereo files can be rendered");
    }
    if (info.samplerate <= 0) {
        sf_close(file);
        return Opened::failure(cannot_read(path, "no sample rate"));
    }
    return std::unique_ptr<WavFileSource>(new WavFileSource(path, file, info.samplerate,
                                                            static_cast<std::uint32_t>(info.channels),
                                                            static_cast<std::uint64_t>(std::max<sf_count_t>(info.frames, 0))));
}

WavFileSource::WavFileSource(std::string path, SNDFILE* file, double sample_rate, std::uint32_t channels,
                             std::uint64_t frames)
    : path_(std::move(path)), file_(file), sample_rate_(sample_rate), channels_(channels), frames_(frames) {}

WavFileSource::~WavFileSource() { sf_close(file_); }

Result<std::size_t> WavFileSource::read(float* interleaved, std::size_t frames) {
    // Fewer frames than asked means the end of the file, which the render loop treats as the end
    // of the input.
    const sf_count_t count = sf_readf_float(file_, interleaved, static_cast<sf_count_t>(frames));
    // A nonzero error state fails the read even when frames were returned.
    if (count < 0 || sf_error(file_) != SF_ERR_NO_ERROR) {
        return Result<std::size_t>::failure(cannot_read(path_, sf_strerror(file_)));
    }
    return static_cast<std::size_t>(count);
}

} // namespace nivora::render
