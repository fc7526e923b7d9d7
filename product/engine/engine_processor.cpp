#include "product/engine/engine_processor.h"

#include "product/engine/engine_param_mapping.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace nivora::product {
namespace {

bool contains(std::span<const std::uint32_t> ids, std::uint32_t id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// A non-finite sample would poison the engine's band state for good; it counts as silence.
// The dry path uses the same cleaned sample, so the plug-in never passes on a NaN or an infinity.
float finite_or_zero(float x) {
    return std::isfinite(x) ? x : 0.0f;
}

} // namespace

EngineProcessor::EngineProcessor(EngineHandle handle) : handle_(std::move(handle)) {}

Result<EngineProcessor, EngineError> EngineProcessor::create(double sample_rate,
                                                             std::uint64_t max_block_size,
                                                             const ParamSamples& initial,
                                                             std::optional<std::uint32_t> seed) {
    using R = Result<EngineProcessor, EngineError>;
    Result<EngineHandle, EngineError> handle =
        EngineHandle::create(sample_rate, max_block_size, seed);
    if (!handle.ok()) return R::failure(handle.error());
    EngineProcessor processor(std::move(handle.value()));
    // The engine starts at the plug-in's values: a ramp from the engine defaults would leak dry
    // signal into the wet path for the first 20 ms.
    const Result<Unit, EngineError> applied =
        processor.handle_.apply_params_without_ramp(map_engine_params(initial));
    if (!applied.ok()) return R::failure(applied.error());
    // From the plug-in's value, not 1.0: the gain is recomputed only when Wet Gain changes, so a
    // stale 1.0 would play a -12 dB setting at 0 dB after every re-activation.
    processor.wet_gain_ = plugin_wet_gain(initial);
    processor.update_mix(initial);
    return processor;
}

void EngineProcessor::update_mix(const ParamSamples& params) {
    const double m = plugin_mix(params);
    width_ = static_cast<float>(plugin_width(params));
    wet_ = static_cast<float>(m) * wet_gain_;
    dry_ = static_cast<float>(1.0 - m);
}

Result<Unit, EngineError> EngineProcessor::process_frame(
    std::span<const float> in, std::span<float> out, const ParamSamples& params,
    std::span<const std::uint32_t> changed_ids, FrameFlags& flags, SpectrumFrameSink* sink) {
    // Parameters. The mapping depends only on the parameters, and the engine reads its block
    // only at hop boundaries, so mapping and storing it again on a frame where nothing changed
    // would store the very same block: doing it only on change sounds identical.
    if (!changed_ids.empty()) {
        if (contains(changed_ids, param_id::wet_gain)) wet_gain_ = plugin_wet_gain(params);
        const Result<Unit, EngineError> stored = handle_.set_params(map_engine_params(params));
        if (!stored.ok()) return stored;
        update_mix(params);
    }

    // Reset request, then whether spectra are wanted.
    if (flags.take_reset_request()) handle_.reset();
    handle_.set_analysis_enabled(flags.editor_open());

    // The engine, with a missing input channel as silence.
    const float left = in.size() > 0 ? finite_or_zero(in[0]) : 0.0f;
    const float right = in.size() > 1 ? finite_or_zero(in[1]) : 0.0f;
    float engine_left = 0.0f;
    float engine_right = 0.0f;
    const Result<Unit, EngineError> processed =
        handle_.process_sample(left, right, engine_left, engine_right);
    if (!processed.ok()) return processed;

    // Plug-in-side mix in 32-bit floats: Width on the wet side signal, Wet Gain, dry 1 - m.
    if (!out.empty()) {
        const float mid = (engine_left + engine_right) * 0.5f;
        const float side = (engine_left - engine_right) * 0.5f * width_;
        out[0] = (mid + side) * wet_ + left * dry_;
        if (out.size() > 1) out[1] = (mid - side) * wet_ + right * dry_;
    }

    // Spectrum hand-off: a spectrum is ready only on the frame of a hop, so a frame is taken from
    // the pool at most once per hop.
    if (sink != nullptr && flags.editor_open() && handle_.spectrum_ready()) {
        if (SpectrumFrame* frame = sink->take_free_frame()) {
            if (handle_.take_spectrum(*frame)) {
                sink->send_frame(frame);
            } else {
                sink->return_frame(frame);
            }
        }
    }
    return Unit{};
}

} // namespace nivora::product
