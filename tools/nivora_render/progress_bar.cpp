/*
 * Draws a single stderr line that is overwritten in place with a carriage return and
 * erase-to-end-of-line, and does nothing when stderr is not a terminal. last_line_ remembers what
 * is on screen, so an unchanged redraw and a clear of an empty line are both skipped.
 */
#include "tools/nivora_render/progress_bar.h"

#include "tools/nivora_render/fixed_text.h"

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace nivora::render {
namespace {

constexpr int bar_width = 30;

} // namespace

ProgressBar::ProgressBar(std::uint64_t input_frames, double sample_rate)
    : enabled_(::isatty(STDERR_FILENO) == 1), input_frames_(input_frames), sample_rate_(sample_rate) {}

ProgressBar::~ProgressBar() { clear(); }

void ProgressBar::show(std::uint64_t input_frames_done, std::uint64_t tail_frames_done) {
    if (!enabled_) return;
    // Built by appending: GCC 12 warns falsely (-Wrestrict) on "literal" + std::string at -O3.
    std::string line = "rendering [";
    // Any tail frame switches to tail mode, which shows a full bar and the tail's length in
    // seconds.
    if (tail_frames_done == 0) {
        const double fraction =
            input_frames_ == 0 ? 1.0 : std::min(1.0, static_cast<double>(input_frames_done) / input_frames_);
        // Truncates: 1500 of 6000 frames gives 0.25, so 7 of the 30 cells are filled and the text
        // reads 25%.
        const int filled = static_cast<int>(fraction * bar_width);
        line.append(filled, '#').append(bar_width - filled, '-');
        line += "] ";
        line += fixed_text(fraction * 100.0, 0);
        line += "%";
    } else {
        line.append(bar_width, '#');
        line += "] tail ";
        line += fixed_text(static_cast<double>(tail_frames_done) / sample_rate_, 1);
        line += " s";
    }
    if (line == last_line_) return; // redraw only what changed
    std::fprintf(stderr, "\r%s\033[K", line.c_str());
    std::fflush(stderr);
    last_line_ = std::move(line);
}

void ProgressBar::clear() {
    if (!enabled_ || last_line_.empty()) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    last_line_.clear();
}

} // namespace nivora::render
