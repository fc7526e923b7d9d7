// Peak and RMS of everything written to the output, over all channels. Samples that are not
// finite numbers are counted apart: they are a fault of the plug-in, not a level.
#pragma once

#include <cstddef>

namespace nivora::render {

class OutputLevels {
public:
    void add(const float* samples, std::size_t count);
    // -infinity for silence (or nothing measured).
    double peak_dbfs() const;
    double rms_dbfs() const;
    std::size_t non_finite_count() const { return non_finite_; }

private:
    double peak_ = 0.0;
    double sum_of_squares_ = 0.0;
    std::size_t count_ = 0;
    std::size_t non_finite_ = 0;
};

} // namespace nivora::render
