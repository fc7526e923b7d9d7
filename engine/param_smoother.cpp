#include "engine/param_smoother.h"

namespace nivora::engine {

ParamSmoother::Ramp ParamSmoother::begin_block(std::uint32_t n) {
    const double p = progress_;
    if (p == 0.0) {
        if (settled_) return {};
        latch();
        if (previous_ == current_) {
            settled_ = true; // current == target after the latch
            return {};
        }
    }
    const double end = n / ramp_length_ + p;
    progress_ = end >= 1.0 ? 0.0 : end; // an ending ramp lets the next block latch new targets
    return {p, 1.0 / ramp_length_};
}

void ParamSmoother::latch() {
    previous_ = current_;
    current_ = target_;
    settled_ = false;
}

void ParamSmoother::snap() {
    previous_ = target_;
    current_ = target_;
    progress_ = 0.0;
    settled_ = true;
}

} // namespace nivora::engine
