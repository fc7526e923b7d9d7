// Writes a 32-bit float WAV file all or nothing: samples go to a temporary file beside the
// target, which replaces the target only on commit(). Destroyed uncommitted, it removes the
// temporary file.
#pragma once

#include "framework/result.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <sndfile.h> // SNDFILE: its struct tag differs between libsndfile releases
#include <string>


namespace nivora::render {

class WavFileWriter {
public:
    static Result<std::unique_ptr<WavFileWriter>> create(const std::string& target, double sample_rate,
                                                         std::uint32_t channels);
    ~WavFileWriter();
    WavFileWriter(const WavFileWriter&) = delete;
    WavFileWriter& operator=(const WavFileWriter&) = delete;

    Result<Unit> write(const float* interleaved, std::size_t frames);
    // Completes the file and moves it onto the target.
    Result<Unit> commit();

private:
    WavFileWriter(std::string target, std::string temp_path, SNDFILE* file);
    std::string error_text(const std::string& reason) const;
    std::string target_;
    std::string temp_path_;
    SNDFILE* file_;
    bool committed_ = false;
};

} // namespace nivora::render
