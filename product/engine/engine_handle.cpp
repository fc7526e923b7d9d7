/*
 * Wraps one NivoraEngine so that configuration values and parameter blocks are checked before they
 * reach it, and refusals become EngineErrors with static texts. create() validates the rate and
 * block size, configures the engine, then pushes a default block through set_params so it meets
 * the same checks. set_params and apply_params_without_ramp share check_finite and turn any engine
 * refusal into one fixed error. process checks the frame count against the configured maximum. The
 * remaining methods forward to the engine.
 */
#include "product/engine/engine_handle.h"

#include <cmath>
#include <limits>
#include <utility>

namespace nivora::product {
namespace {

// The first non-finite field in block order, or nothing.
std::optional<EngineError> check_finite(const engine::EngineParams& p) {
    struct Field {
        float value;
        const char* message;
    };
    // The array order is the checking order: with both mix and speed NaN, the error names mix.
    const Field fields[] = {
        {p.mix, "mix must be finite"},
        {p.decay, "decay must be finite"},
        {p.damping, "damping must be finite"},
        {p.speed, "speed must be finite"},
        {p.sparkle_decay, "sparkle_decay must be finite"},
        {p.sparkle_density, "sparkle_density must be finite"},
        {p.shimmer, "shimmer must be finite"},
        {p.low_cut_hz, "low_cut_hz must be finite"},
        {p.high_cut_hz, "high_cut_hz must be finite"},
    };
    for (const Field& field : fields) {
        // isfinite rejects NaN and both infinities; finite values of any size pass here, and range
        // checks are left to the engine.
        if (!std::isfinite(field.value)) return EngineError::invalid_params(field.message);
    }
    return std::nullopt;
}

// One prebuilt error serves every engine refusal, so the failure path builds nothing; the engine's
// own reason is not carried.
constexpr EngineError native_validation_failed =
    EngineError::invalid_params("native parameter validation failed");

} // namespace

EngineHandle::EngineHandle(std::unique_ptr<engine::NivoraEngine> engine, double sample_rate,
                           std::uint32_t max_block_size)
    : engine_(std::move(engine)), sample_rate_(sample_rate), max_block_size_(max_block_size) {}

Result<EngineHandle, EngineError> EngineHandle::create(double sample_rate,
                                                       std::uint64_t max_block_size,
                                                       std::optional<std::uint32_t> seed) {
    using R = Result<EngineHandle, EngineError>;
    // Positive subnormals pass here; the engine itself refuses rates too low for a hop.
    if (!std::isfinite(sample_rate) || !(sample_rate > 0.0)) {
        // Zero, negative rates and -0.0 fail the `> 0.0` test (-0.0 > 0.0 is false).
        return R::failure(EngineError::invalid_config("sample_rate must be finite and positive"));
    }
    // The size arrives as 64 bits so that oversized host values are refused rather than narrowed:
    // 2^32 fails here instead of becoming 0.
    if (max_block_size == 0 || max_block_size > std::numeric_limits<std::uint32_t>::max()) {
        return R::failure(
            EngineError::invalid_config("max_block_size must fit in u32 and be greater than zero"));
    }
    // The range check above guarantees the narrowing keeps the value.
    const auto block = static_cast<std::uint32_t>(max_block_size);
    auto engine = seed ? std::make_unique<engine::NivoraEngine>(*seed)
                       : std::make_unique<engine::NivoraEngine>();
    // Any configure refusal becomes the text-less ConfigureFailed.
    if (!engine->configure(sample_rate, block)) return R::failure(EngineError::configure_failed());

    EngineHandle handle(std::move(engine), sample_rate, block);
    // The default block goes through set_params, so it passes the finiteness check and the
    // engine's own validation. A refusal fails creation with that error, and the half-built handle
    // is dropped.
    const Result<Unit, EngineError> defaults = handle.set_params(
        engine::EngineParams{0.5f, 1.0f, 0.0f, 5.0f, 12.0f, 1.0f, 0.0f, 20.0f, 20000.0f});
    if (!defaults.ok()) return R::failure(defaults.error());
    return handle;
}

Result<Unit, EngineError> EngineHandle::set_params(const engine::EngineParams& params) {
    using R = Result<Unit, EngineError>;
    if (const std::optional<EngineError> refusal = check_finite(params)) {
        return R::failure(*refusal);
    }
    if (!engine_->set_params(params)) return R::failure(native_validation_failed);
    return Unit{};
}

Result<Unit, EngineError>
EngineHandle::apply_params_without_ramp(const engine::EngineParams& params) {
    using R = Result<Unit, EngineError>;
    if (const std::optional<EngineError> refusal = check_finite(params)) {
        return R::failure(*refusal);
    }
    if (!engine_->apply_params_without_ramp(params)) return R::failure(native_validation_failed);
    return Unit{};
}

Result<Unit, EngineError> EngineHandle::process(std::span<const float> in_left,
                                                std::span<const float> in_right,
                                                std::span<float> out_left,
                                                std::span<float> out_right) {
    using R = Result<Unit, EngineError>;
    const std::size_t n = in_left.size();
    // n comes from in_left alone; whether the other three buffers are long enough is left to the
    // engine, whose refusal becomes ProcessFailed. The bound also keeps the uint32 cast below
    // exact.
    if (n > max_block_size_) {
        return R::failure(
            EngineError::invalid_buffers("frame count exceeds configured max_block_size"));
    }
    if (!engine_->process(in_left, in_right, out_left, out_right, static_cast<std::uint32_t>(n))) {
        return R::failure(EngineError::process_failed());
    }
    return Unit{};
}

Result<Unit, EngineError> EngineHandle::process_sample(float in_left, float in_right,
                                                       float& out_left, float& out_right) {
    // One frame never exceeds max_block_size, which is at least 1.
    if (!engine_->process_sample(in_left, in_right, out_left, out_right)) {
        return Result<Unit, EngineError>::failure(EngineError::process_failed());
    }
    return Unit{};
}

void EngineHandle::reset() {
    engine_->reset();
}

void EngineHandle::set_analysis_enabled(bool enabled) {
    engine_->set_analysis_enabled(enabled);
}

bool EngineHandle::spectrum_ready() const {
    return engine_->analysis_ready();
}

bool EngineHandle::take_spectrum(SpectrumFrame& frame) {
    const std::uint32_t k = engine_->band_count();
    // These checks run before any take, so a wrongly sized frame is never written. The && chain
    // below stops at the first failing take and leaves later curves untouched, which is why the
    // contents are unspecified on false.
    if (!engine_->analysis_ready() || k == 0 || !frame.sized_for(k)) return false;
    using Curve = engine::EditorSpectra::Curve;
    return engine_->take_hz(frame.hz) && engine_->take_power(Curve::Target, frame.target) &&
           engine_->take_power(Curve::SparkleLeft, frame.left) &&
           engine_->take_power(Curve::SparkleRight, frame.right) &&
           engine_->take_power(Curve::Shimmer, frame.shimmer);
}

} // namespace nivora::product
