// The engine part of the audio processor: the engine handle, the plug-in-side mix (Mix, Width,
// Wet Gain) and the frame step that runs once per sample frame.
#pragma once

#include "framework/result.h"
#include "product/engine/engine_error.h"
#include "product/engine/engine_handle.h"
#include "product/engine/frame_flags.h"
#include "product/engine/param_samples.h"
#include "product/engine/spectrum_frame_sink.h"

#include <cstdint>
#include <optional>
#include <span>

namespace nivora::product {

class EngineProcessor {
  public:
    // [main thread, at activation] Creates the handle for the host's rate and maximum block
    // size, then applies the block mapped from `initial` without a ramp, so the engine starts at
    // the plug-in's values, and computes Mix, Width and the wet gain from `initial`.
    // `initial` must be what process_frame will see until the first non-empty change set.
    static Result<EngineProcessor, EngineError>
    create(double sample_rate, std::uint64_t max_block_size, const ParamSamples& initial,
           std::optional<std::uint32_t> seed = std::nullopt);

    // [audio thread] One sample frame. `in` holds 0..2 input samples (a missing channel counts
    // as 0), `out` 0..2 output slots (channels beyond the second are ignored); `changed_ids` are
    // the parameter ids that changed since the previous frame. On an error the out slots are
    // left unwritten. Never allocates, locks or waits; `sink` may be null (no editor route).
    Result<Unit, EngineError> process_frame(std::span<const float> in, std::span<float> out,
                                            const ParamSamples& params,
                                            std::span<const std::uint32_t> changed_ids,
                                            FrameFlags& flags, SpectrumFrameSink* sink);

    std::uint32_t latency() const { return handle_.latency(); }
    // The length K of every spectrum vector: size the sink's frames with resize_for(K).
    std::uint32_t band_count() const { return handle_.band_count(); }

    // Read-only views, for tests and tools.
    const EngineHandle& handle() const { return handle_; }
    float wet_gain() const { return wet_gain_; }

  private:
    explicit EngineProcessor(EngineHandle handle);

    // Mix and Width, and the wet factor m * g that depends on them and the cached wet gain.
    void update_mix(const ParamSamples& params);

    EngineHandle handle_;
    float wet_gain_ = 1.0f; // linear Wet Gain g, recomputed only when Wet Gain changes
    float width_ = 1.0f;    // w
    float wet_ = 0.5f;      // m * g
    float dry_ = 0.5f;      // 1 - m, in 64 bits, rounded
};

} // namespace nivora::product
