/*
 * Accumulates peak and sum of squares across calls and converts to dBFS only when asked. Example:
 * samples 0.5 and -0.5 give a peak and an RMS of 0.5, about -6.02 dBFS; a NaN among them changes
 * neither, only the non-finite count.
 */
#include "tools/nivora_render/output_levels.h"

#include <cmath>
#include <limits>

namespace nivora::render {
namespace {

double to_dbfs(double magnitude) {
    if (magnitude <= 0.0) return -std::numeric_limits<double>::infinity();
    return 20.0 * std::log10(magnitude);
}

} // namespace

void OutputLevels::add(const float* samples, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const double sample = samples[i];
        if (!std::isfinite(sample)) {
            ++non_finite_;
            continue;
        }
        peak_ = std::fmax(peak_, std::fabs(sample));
        sum_of_squares_ += sample * sample;
        ++count_;
    }
}

double OutputLevels::peak_dbfs() const { return to_dbfs(peak_); }

double OutputLevels::rms_dbfs() const {
    return count_ == 0 ? to_dbfs(0.0) : to_dbfs(std::sqrt(sum_of_squares_ / static_cast<double>(count_)));
}

} // namespace nivora::render
