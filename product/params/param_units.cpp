/*
 * Converts human units to plain 0..1 positions with closed-form curves: cut_position is
 * logarithmic over 20 Hz..20 kHz, and length_position is linear up to 1 s, then logarithmic up to
 * 50 s.
 */
#include "product/params/param_units.h"

#include <cmath>

namespace nivora::product {
namespace {

constexpr double ln_1000 = 6.907755278982137;
constexpr double ln_50 = 3.912023005428146;
constexpr double min_cut_hz = 20.0;
constexpr double max_cut_hz = 20000.0;
constexpr double min_length_ms = 5.0;
constexpr double linear_length_end_ms = 1000.0;
constexpr double infinite_length_ms = 50000.0;

} // namespace

double fraction_of_percent(double percent) {
    return percent / 100.0;
}

double cut_position(double hz) {
    if (hz < min_cut_hz) hz = min_cut_hz;
    if (hz > max_cut_hz) hz = max_cut_hz;
    return std::log(hz / min_cut_hz) / ln_1000;
}

double length_position(double ms) {
    if (!std::isfinite(ms) || ms >= infinite_length_ms) return 1.0;
    if (ms <= min_length_ms) return 0.0;
    // 502.5 ms gives 0.25; 995 is the span 1000 - 5.
    if (ms <= linear_length_end_ms) return (ms - min_length_ms) / 995.0 * 0.5;
    // 50 is 50000 / 1000, so 50 s reaches exactly 1.
    return 0.5 + 0.5 * std::log(ms / linear_length_end_ms) / ln_50;
}

} // namespace nivora::product
