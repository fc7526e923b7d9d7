// The engine part of the audio processor: the engine handle, the plug-in-side mix (Mix, Width,
// Wet Gain) and the frame step that runs once per sample frame.
#pragma once

#include "framework/result.h"
#include "product/engine/engine_error.h"
#include "product/engine/engine_handle.h"
#include "product/engine/frame_flags.h"
#include "product/engine/param_samples.h"
#include "product/engine/spectrum_frame_sink.h"

#include <array>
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

    // [audio thread] `count` frames from index `first` of the host's channel buffers, sharing one
    // parameter state: `changed_ids` apply before the first frame. Gives exactly what
    // process_frame gives frame by frame when the flags hold still meanwhile, at a fraction of
    // the cost: the engine runs whole stretches, and an open editor still gets every hop's
    // spectrum. `in`/`out` hold in_channels/out_channels (0..2) buffer pointers; a null buffer
    // reads as silence or is not written. In and out may be the same buffers. On an error the
    // frames from the failing stretch on are left unwritten.
    Result<Unit, EngineError> process_run(const float* const* in, std::uint32_t in_channels,
                                          float* const* out, std::uint32_t out_channels,
                                          std::uint32_t first, std::uint32_t count,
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
    // The changed parameters into the engine block and the plug-in-side mix.
    Result<Unit, EngineError> apply_changes(const ParamSamples& params,
                                            std::span<const std::uint32_t> changed_ids);
    // After a frame or stretch that may have hopped: the spectrum, if one is ready, to the sink.
    void hand_off_spectrum(const FrameFlags& flags, SpectrumFrameSink* sink);

    // Frames per engine call in process_run.
    static constexpr std::uint32_t kStretch = 256;

    EngineHandle handle_;
    float wet_gain_ = 1.0f; // linear Wet Gain g, recomputed only when Wet Gain changes
    float width_ = 1.0f;    // w
    float wet_ = 0.5f;      // m * g
    float dry_ = 0.5f;      // 1 - m, in 64 bits, rounded
    // process_run's cleaned inputs and the engine's outputs for one stretch.
    std::array<float, kStretch> in_left_{}, in_right_{}, wet_left_{}, wet_right_{};
};

} // namespace nivora::product
