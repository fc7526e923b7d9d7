// A one-line progress display on standard error: a bar while the input plays, then the length
// of the tail so far. It draws only when standard error is a terminal.
#pragma once

#include <cstdint>
#include <string>

namespace nivora::render {

class ProgressBar {
public:
    ProgressBar(std::uint64_t input_frames, double sample_rate);
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    void show(std::uint64_t input_frames_done, std::uint64_t tail_frames_done);
    // Erases the line.
    void clear();

private:
    bool enabled_;
    std::uint64_t input_frames_;
    double sample_rate_;
    std::string last_line_;
};

} // namespace nivora::render
