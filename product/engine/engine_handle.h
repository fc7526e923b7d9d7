// The validating owner of one NivoraEngine: every configuration value and parameter block is
// checked here first, and every refusal becomes an EngineError with a fixed text.
#pragma once

#include "engine/engine_params.h"
#include "engine/nivora_engine.h"
#include "framework/result.h"
#include "product/engine/engine_error.h"
#include "product/engine/spectrum_frame.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace nivora::product {

class EngineHandle {
  public:
    // [main thread, at activation] Checks the rate, then the block size, then builds and
    // configures the engine and gives it the engine's default block. The generator is seeded
    // from the OS, or from `seed` (tests and tools). Errors, first failure wins:
    //   InvalidConfig("sample_rate must be finite and positive")
    //   InvalidConfig("max_block_size must fit in u32 and be greater than zero")
    //   ConfigureFailed (the engine refused, e.g. a rate too low for a non-empty hop)
    static Result<EngineHandle, EngineError> create(double sample_rate,
                                                    std::uint64_t max_block_size,
                                                    std::optional<std::uint32_t> seed = {});

    // [audio thread] New targets. The first non-finite field, in block order, fails with
    // InvalidParams("<field> must be finite"); the previous block stays in force.
    Result<Unit, EngineError> set_params(const engine::EngineParams& params);

    // [main thread at activation, or audio thread] set_params, then the engine starts at the
    // block at once instead of ramping to it.
    Result<Unit, EngineError> apply_params_without_ramp(const engine::EngineParams& params);

    // [audio thread] n = in_left.size() frames; the other three buffers hold at least n.
    // InvalidBuffers("frame count exceeds configured max_block_size") when n is too large,
    // ProcessFailed when the engine refuses (a buffer too short).
    Result<Unit, EngineError> process(std::span<const float> in_left,
                                      std::span<const float> in_right, std::span<float> out_left,
                                      std::span<float> out_right);

    // [audio thread] n frames of silent input whose output the engine knows to be all +0: true,
    // the engine moved on as process() would have. False, having done nothing: call process().
    bool process_silence(std::uint32_t n) { return engine_->process_silence(n); }

    // [audio thread] One frame, the per-frame path of the plug-in.
    Result<Unit, EngineError> process_sample(float in_left, float in_right, float& out_left,
                                             float& out_right);

    // [audio thread] Clears all audio state; parameters stay.
    void reset();

    // [audio thread] Clears spectrum-ready and sets spectrum-wanted to `enabled`.
    void set_analysis_enabled(bool enabled);

    // [audio thread] True when a spectrum is ready to take.
    bool spectrum_ready() const;

    // [audio thread] Fills `frame` with the ready spectrum (curves in linear power) and returns
    // true. False, with the frame's contents unspecified, when none is ready or the frame is not
    // sized to band_count(). Never allocates.
    bool take_spectrum(SpectrumFrame& frame);

    std::uint32_t latency() const { return engine_->latency(); }
    // The length K of every spectrum vector.
    std::uint32_t band_count() const { return engine_->band_count(); }
    double sample_rate() const { return sample_rate_; }
    std::uint32_t max_block_size() const { return max_block_size_; }

    // Read-only view of the engine, for tests and tools.
    const engine::NivoraEngine& engine() const { return *engine_; }

  private:
    EngineHandle(std::unique_ptr<engine::NivoraEngine> engine, double sample_rate,
                 std::uint32_t max_block_size);

    // Held by pointer: the engine is neither copyable nor movable, the handle is movable.
    std::unique_ptr<engine::NivoraEngine> engine_;
    double sample_rate_;
    std::uint32_t max_block_size_;
};

} // namespace nivora::product
