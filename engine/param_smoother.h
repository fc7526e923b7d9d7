#pragma once

#include <array>
#include <cstdint>

namespace nivora::engine {

// The engine's smoothed parameters and their one shared 20 ms ramp.
//
// Each value has a target (written by set_params), a previous and a current value. A ramp runs
// from previous to current; targets are latched into current only when no ramp is running, so a
// change made during a ramp waits for it to end. Only `mix` is read per sample; the others take
// part so that any change of them restarts the shared ramp, exactly as `mix` would.
// Audio thread only, after configure.
class ParamSmoother {
  public:
    enum Index : std::uint32_t {
        Mix,
        Decay,
        Damping,
        Speed,
        SparkleDecay,
        SparkleDensity,
        Shimmer,
        kCount
    };

    // The ramp position at sample j of a block: progress + j * step, held at 1 once the ramp has
    // run its full length inside the block. So a ramp lasts 0.02 * sample_rate samples however
    // the samples are split into blocks.
    struct Ramp {
        double progress = 0.0;
        double step = 0.0;
        double at(std::uint32_t j) const {
            const double position = progress + j * step;
            return position < 1.0 ? position : 1.0;
        }
    };

    explicit ParamSmoother(double sample_rate = 48000.0) { set_sample_rate(sample_rate); }

    // [main thread, at configure] The ramp lasts 0.02 * sample_rate samples.
    void set_sample_rate(double sample_rate) { ramp_length_ = 0.02 * sample_rate; }

    // [audio thread, or at activation] A new target; latched when no ramp is running.
    void set_target(Index index, double value) {
        target_[index] = value;
        settled_ = false;
    }
    double target(Index index) const { return target_[index]; }
    double previous(Index index) const { return previous_[index]; }
    double current(Index index) const { return current_[index]; }
    double progress() const { return progress_; }

    // [audio thread] The ramp for a block of n >= 1 samples. When no ramp is running the targets
    // are latched first; a ramp starts if any value changed.
    Ramp begin_block(std::uint32_t n);

    // [audio thread] previous <- current, current <- target, leaving the progress alone (reset).
    void latch();

    // [audio thread] previous = current = target and no ramp: start at the targets at once.
    void snap();

  private:
    std::array<double, kCount> target_{};
    std::array<double, kCount> previous_{};
    std::array<double, kCount> current_{};
    double progress_ = 0.0;
    double ramp_length_ = 960.0;
    // previous == current == target with no ramp running: begin_block has nothing to latch.
    // Checked first, as the engine begins a block for every frame of frame-by-frame hosts.
    bool settled_ = false;
};

} // namespace nivora::engine
