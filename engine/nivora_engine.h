#pragma once

#include "engine/band_bank.h"
#include "engine/band_tracker.h"
#include "engine/editor_spectra.h"
#include "engine/engine_params.h"
#include "engine/frame_transform.h"
#include "engine/param_smoother.h"
#include "engine/sparkle_generator.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <span>
#include <vector>

namespace nivora::engine {

// NivoraEngine: the stereo spectral reverb.
//
// Every hop of H = floor(0.005 sr) samples it analyses the last 20 ms of each input channel with
// a windowed FFT, follows a perceptual band bank with complex resonators, keeps a decaying energy
// envelope per band (the tail), resynthesises it as randomly re-triggered sinusoidal sparkles and
// overlap-adds them into the output. The engine's own `mix` blends dry and wet:
// dry = min(1, 2 - 2 mix), wet = mix^2, ramped over 20 ms on change.
//
// Use, all on one thread at a time (creation and configure at activation, then the audio thread):
//   NivoraEngine engine;                       // or NivoraEngine(seed) for reproducible output
//   engine.configure(sample_rate, max_block);  // allocates everything; false = unusable
//   engine.apply_params_without_ramp(first);   // first block at activation: no 20 ms fade-in
//   per block:  engine.set_params(params);     // targets; false if any field is not finite
//               engine.set_analysis_enabled(editor_open);
//               engine.process(in_l, in_r, out_l, out_r, n);   // or process_sample() per frame
//               if (engine.analysis_ready()) engine.take_target(frame_target), ...;
//   engine.reset();                            // silence all audio state, keep parameters
//   engine.latency() == 0.
// After configure nothing allocates, locks or waits. Parameters are read at hop boundaries
// (mix per sample). Non-finite input samples are treated as 0.
//
// Silence costs next to nothing: once the input has been zero for a whole frame and every band's
// state has been exact zeros at the end of as many hops as frames overlap (so the output ring
// holds only zeros), a hop would compute nothing but zeros again; it is skipped, leaving the
// band state as it is, which is what the computation would leave. The random draws such a hop
// would have made are not made, so the sparkles after the silence draw other (equally random)
// numbers; the output during the silence is the same exact zeros.
class NivoraEngine {
  public:
    static constexpr std::uint32_t kChannels = 2;

    // [main thread] Defaults in place, not configured, generator seeded from the OS random source.
    NivoraEngine();
    // [main thread] As above with a fixed seed, for tests and tools.
    explicit NivoraEngine(std::uint32_t seed);
    NivoraEngine(const NivoraEngine&) = delete;
    NivoraEngine& operator=(const NivoraEngine&) = delete;

    // [main thread, at activation] Builds everything for the rate and block size, then resets.
    // False, leaving the engine unconfigured with max_block_size() 0, when the rate is not finite
    // and positive, max_block_size is 0, the hop would be 0 (below 200 Hz), the FFT would exceed
    // 2^20, or memory cannot be allocated.
    bool configure(double sample_rate, std::uint32_t max_block_size);

    // [audio thread] Stores all nine fields as the new targets; false (storing nothing) when any
    // field is not finite.
    bool set_params(const EngineParams& params);

    // [audio thread or activation] set_params, then the smoothed values start at the new targets
    // with no ramp running. For the first block after activation.
    bool apply_params_without_ramp(const EngineParams& params);

    // [audio thread] Clears all audio state and the editor spectra and latches the targets.
    // Keeps parameters, the ramp progress, the hop phase and the random generator.
    void reset();

    // [audio thread] Clears spectrum-ready, then stores `enabled` as spectrum-wanted.
    void set_analysis_enabled(bool enabled);

    // [audio thread] Processes n frames: outputs are overwritten. False when not configured, n
    // exceeds max_block_size() or a buffer is shorter than n; nothing is touched then. n == 0 is
    // a successful no-op. An input and an output buffer of the same channel may be the same.
    bool process(std::span<const float> in_left, std::span<const float> in_right,
                 std::span<float> out_left, std::span<float> out_right, std::uint32_t n);

    // [audio thread] process() for n frames of silent input (zeros, or samples that enter as
    // zeros) when its output is known to be all +0 without looking at any sample: true, and the
    // engine has moved on as process() would have; the caller's output is n frames of +0. False,
    // having done nothing, otherwise (and when process() would refuse): call process().
    bool process_silence(std::uint32_t n);

    // [audio thread] process() for one frame, for frame-by-frame hosts.
    bool process_sample(float in_left, float in_right, float& out_left, float& out_right);

    // [main thread or audio thread] Whether silent hops are skipped (the default). Off, every hop
    // is computed in full: the reference the skipping is checked and measured against.
    void set_silence_skipping(bool enabled) { silence_skipping_ = enabled; }
    // Hops skipped since configure, for tests and benchmarks.
    std::uint64_t skipped_hops() const { return skipped_hops_; }

    // [audio thread] True once a hop computed editor spectra while they were wanted.
    bool analysis_ready() const;

    // [audio thread] Copy band centre frequencies (Hz) or one editor curve (dB, -60..24) into
    // out[0..band_count()). False, writing nothing, when out is too short or not configured.
    bool take_hz(std::span<float> out) const;
    bool take_target(std::span<float> out) const;
    bool take_sparkle_left(std::span<float> out) const;
    bool take_sparkle_right(std::span<float> out) const;
    bool take_shimmer(std::span<float> out) const;
    // [audio thread] As the above, in linear power (EditorSpectra::to_db gives the dB), leaving
    // the costly logarithms to whoever reads the curve.
    bool take_power(EditorSpectra::Curve curve, std::span<float> out) const;

    std::uint32_t latency() const { return 0; }
    bool is_configured() const { return configured_; }
    std::uint32_t max_block_size() const { return max_block_size_; }
    double sample_rate() const { return sample_rate_; }
    // Frames left before the next hop, 1..H once configured.
    std::uint32_t samples_until_hop() const { return transform_.hop() - samples_since_hop_; }
    // Band count K: the length of every spectrum vector. 0 before configure.
    std::uint32_t band_count() const { return configured_ ? bank_.size() : 0; }

    // Read-only views of the parts, for tests and tools.
    const FrameTransform& transform() const { return transform_; }
    const BandBank& bank() const { return bank_; }
    const BandTracker& tracker() const { return tracker_; }
    const SparkleGenerator& sparkles() const { return sparkles_; }
    const ParamSmoother& smoother() const { return smoother_; }
    const EditorSpectra& editor_spectra() const { return spectra_; }
    double low_cut_hz() const { return low_cut_hz_; }
    double high_cut_hz() const { return high_cut_hz_; }

  private:
    void process_block(const float* const in[kChannels], float* const out[kChannels],
                       std::uint32_t n);
    void process_block_wide(const float* const in[kChannels], float* const out[kChannels],
                            std::uint32_t n);
    void process_stretch(const float* const in[kChannels], float* const out[kChannels],
                         std::uint32_t n);
    void run_hop();
    // Silent input gives +0 out, and needs nothing written: the last hop was skipped (so the
    // rings hold zeros) and the wet samples are +0.
    bool output_is_silent() const { return hop_skipped_ && wet_is_zero_; }
    // After m input frames: counts them on when all were zeros, else starts again.
    void count_silent_input(bool all_zero, std::uint32_t m) {
        const std::uint32_t limit = transform_.block_length();
        silent_input_ = all_zero ? std::min(limit, silent_input_ + m) : 0;
    }
    // Divides out the outputs of the frames from the hop phase up to the next hop into wet_, so
    // that per frame only a copy is left.
    void collect_output();
    // After a call's samples: editor spectra when a hop happened while they were wanted.
    void finish_call(bool hopped, bool wanted_at_start);
    bool take(EditorSpectra::Curve curve, std::span<float> out) const;

    double sample_rate_ = 48000.0;
    std::uint32_t max_block_size_ = 0;
    bool configured_ = false;
    bool wide_ = false; // sample loops eight wide (chosen at configure)
    std::uint32_t samples_since_hop_ = 0;

    ParamSmoother smoother_;
    double low_cut_hz_ = 20.0;
    double high_cut_hz_ = 20000.0;

    FrameTransform transform_;
    BandBank bank_;
    BandTracker tracker_;
    SparkleGenerator sparkles_;
    EditorSpectra spectra_;
    std::vector<float> wet_; // per channel H wet samples, indexed by the hop phase

    // Silence skipping: trailing zero input frames (up to L); hops in a row whose band state
    // ended in exact zeros (skipped ones included, up to the overlap); whether the last hop was
    // skipped; whether the editor curves hold the zeros of a silent hop.
    std::uint32_t silent_input_ = 0;
    std::uint32_t silent_hops_ = 0;
    bool hop_skipped_ = false;
    std::uint32_t skipped_hops_in_row_ = 0;
    bool wet_is_zero_ = false; // wet_ holds +0 only, checked at the first skipped hop in a row
    bool curves_silent_ = false;
    bool silence_skipping_ = true;
    std::uint64_t skipped_hops_ = 0;

    // Written by set_analysis_enabled and process (back to false after a hop); read by
    // process. Only the audio thread touches it, atomics keep a reader elsewhere safe.
    std::atomic<bool> spectrum_wanted_{false};
    // Set by process after computing spectra, cleared by set_analysis_enabled; read by
    // analysis_ready. Release/acquire pairs it with the curves written before it.
    std::atomic<bool> spectrum_ready_{false};
};

} // namespace nivora::engine
