#include "product/engine/engine_processor.h"

#include "product/engine/engine_param_mapping.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <utility>

namespace nivora::product {
namespace {

bool contains(std::span<const std::uint32_t> ids, std::uint32_t id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

constexpr std::uint32_t kExponentBits = 0x7f800000u;
constexpr std::uint32_t kSignBit = 0x80000000u;

// A subnormal sample costs every plug-in after this one (and this mix) many times the normal
// arithmetic, so none leaves: flushed to zero of its sign, as the processor's flush mode would.
// Bit tests rather than std::fpclassify, so that the stretch loops vectorise.
float flush_subnormal(float x) {
    std::uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    bits &= (bits & kExponentBits) != 0u ? ~0u : kSignBit;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

// One output sample: the wet part plus the dry input, never subnormal. With no wet gain (Mix 0)
// the wet part is left out rather than added as a zero, which would turn a -0 input into +0:
// Mix 0 passes every normal and zero sample on bit for bit.
float mix_sample(float wet_part, float wet, float dry_in, float dry) {
    const float dry_part = dry_in * dry;
    if (wet == 0.0f) return flush_subnormal(dry_part);
    return flush_subnormal(wet_part * wet + dry_part);
}

// A non-finite sample would poison the engine's band state for good; it counts as silence.
// The dry path uses the same cleaned sample, so the plug-in never passes on a NaN or an infinity.
// A subnormal one is its signed zero: the engine, which flushes, reads it so anyway.
float clean_sample(float x) {
    std::uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return (bits & kExponentBits) != kExponentBits ? flush_subnormal(x) : 0.0f;
}

// True when every sample of a channel cleans to a zero (a missing channel does): zeros,
// subnormals and non-finite samples. A block at a time, so sound is told after a few samples.
bool cleans_to_zeros(const float* from, std::uint32_t n) {
    if (from == nullptr) return true;
    // Non-zero exactly for the exponents 1..254 (normal numbers): adding one to the exponent
    // carries 255 into the sign bit and leaves 0 at 1, neither of which the mask keeps.
    const auto audible = [](float x) {
        return ((std::bit_cast<std::uint32_t>(x) & kExponentBits) + 0x00800000u) & 0x7f000000u;
    };
    // Through a pointer, not 32-bit indices (which may wrap), so the loop vectorises.
    constexpr std::uint32_t kBlock = 32;
    const float* end = from + n;
    for (; end - from >= kBlock; from += kBlock) {
        std::uint32_t any = 0;
        for (std::uint32_t j = 0; j < kBlock; ++j)
            any |= audible(from[j]);
        if (any != 0) return false;
    }
    std::uint32_t any = 0;
    for (; from != end; ++from)
        any |= audible(*from);
    return any == 0;
}

// n cleaned samples of a channel, silence for a missing one.
void clean_copy(const float* from, float* to, std::uint32_t n) {
    if (from == nullptr) {
        std::fill(to, to + n, 0.0f);
        return;
    }
    for (std::uint32_t i = 0; i < n; ++i)
        to[i] = clean_sample(from[i]);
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
    // Subnormal gains would slow every sample's arithmetic; they are as good as zero.
    width_ = flush_subnormal(static_cast<float>(plugin_width(params)));
    wet_ = flush_subnormal(static_cast<float>(m) * wet_gain_);
    dry_ = static_cast<float>(1.0 - m);
}

Result<Unit, EngineError>
EngineProcessor::apply_changes(const ParamSamples& params,
                               std::span<const std::uint32_t> changed_ids) {
    // The mapping depends only on the parameters, and the engine reads its block only at hop
    // boundaries, so mapping and storing it again on a frame where nothing changed would store
    // the very same block: doing it only on change sounds identical.
    if (changed_ids.empty()) return Unit{};
    if (contains(changed_ids, param_id::wet_gain)) wet_gain_ = plugin_wet_gain(params);
    const Result<Unit, EngineError> stored = handle_.set_params(map_engine_params(params));
    if (!stored.ok()) return stored;
    update_mix(params);
    return Unit{};
}

void EngineProcessor::hand_off_spectrum(const FrameFlags& flags, SpectrumFrameSink* sink) {
    // A spectrum is ready only after a hop, so a frame is taken from the pool at most once per hop.
    if (sink != nullptr && flags.editor_open() && handle_.spectrum_ready()) {
        if (SpectrumFrame* frame = sink->take_free_frame()) {
            if (handle_.take_spectrum(*frame)) {
                sink->send_frame(frame);
            } else {
                sink->return_frame(frame);
            }
        }
    }
}

Result<Unit, EngineError> EngineProcessor::process_frame(
    std::span<const float> in, std::span<float> out, const ParamSamples& params,
    std::span<const std::uint32_t> changed_ids, FrameFlags& flags, SpectrumFrameSink* sink) {
    const Result<Unit, EngineError> applied = apply_changes(params, changed_ids);
    if (!applied.ok()) return applied;

    // Reset request, then whether spectra are wanted.
    if (flags.take_reset_request()) handle_.reset();
    handle_.set_analysis_enabled(flags.editor_open());

    // The engine, with a missing input channel as silence.
    const float left = in.size() > 0 ? clean_sample(in[0]) : 0.0f;
    const float right = in.size() > 1 ? clean_sample(in[1]) : 0.0f;
    float engine_left = 0.0f;
    float engine_right = 0.0f;
    const Result<Unit, EngineError> processed =
        handle_.process_sample(left, right, engine_left, engine_right);
    if (!processed.ok()) return processed;

    // Plug-in-side mix in 32-bit floats: Width on the wet side signal, Wet Gain, dry 1 - m.
    if (!out.empty()) {
        const float mid = (engine_left + engine_right) * 0.5f;
        const float side = (engine_left - engine_right) * 0.5f * width_;
        out[0] = mix_sample(mid + side, wet_, left, dry_);
        if (out.size() > 1) out[1] = mix_sample(mid - side, wet_, right, dry_);
    }

    hand_off_spectrum(flags, sink);
    return Unit{};
}

Result<Unit, EngineError>
EngineProcessor::process_run(const float* const* in, std::uint32_t in_channels, float* const* out,
                             std::uint32_t out_channels, std::uint32_t first, std::uint32_t count,
                             const ParamSamples& params, std::span<const std::uint32_t> changed_ids,
                             FrameFlags& flags, SpectrumFrameSink* sink) {
    const Result<Unit, EngineError> applied = apply_changes(params, changed_ids);
    if (!applied.ok()) return applied;

    const float* in_l = in_channels > 0 && in[0] != nullptr ? in[0] + first : nullptr;
    const float* in_r = in_channels > 1 && in[1] != nullptr ? in[1] + first : nullptr;
    float* out_l = out_channels > 0 && out[0] != nullptr ? out[0] + first : nullptr;
    float* out_r = out_channels > 1 && out[1] != nullptr ? out[1] + first : nullptr;
    if (count == 1) {
        // One-frame blocks: the frame step itself, without the stretch bookkeeping.
        const float frame_in[2] = {in_l != nullptr ? *in_l : 0.0f, in_r != nullptr ? *in_r : 0.0f};
        float frame_out[2];
        const Result<Unit, EngineError> done =
            process_frame(frame_in, frame_out, params, {}, flags, sink);
        if (!done.ok()) return done;
        if (out_l != nullptr) *out_l = frame_out[0];
        if (out_r != nullptr) *out_r = frame_out[1];
        return Unit{};
    }
    const std::uint32_t longest = std::min(kStretch, handle_.max_block_size());
    for (std::uint32_t done = 0; done < count;) {
        // The flags as process_frame reads them, once per stretch.
        if (flags.take_reset_request()) handle_.reset();
        const bool editor_open = flags.editor_open();
        handle_.set_analysis_enabled(editor_open);
        std::uint32_t n = std::min(count - done, longest);
        // An open editor gets every hop's spectrum, as frame by frame: a stretch ends at a hop.
        if (editor_open) n = std::min(n, handle_.engine().samples_until_hop());

        // Silence into an engine that knows its output for it is +0: the mix gives +0 too when it
        // has a wet part (+0 wet plus a zero dry part); without one the dry zeros keep their sign.
        if (wet_ != 0.0f && cleans_to_zeros(in_l != nullptr ? in_l + done : nullptr, n) &&
            cleans_to_zeros(in_r != nullptr ? in_r + done : nullptr, n) &&
            handle_.process_silence(n)) {
            if (out_l != nullptr) std::fill_n(out_l + done, n, 0.0f);
            if (out_r != nullptr) std::fill_n(out_r + done, n, 0.0f);
            hand_off_spectrum(flags, sink);
            done += n;
            continue;
        }

        // Cleaned copies first: the host may process in place.
        clean_copy(in_l != nullptr ? in_l + done : nullptr, in_left_.data(), n);
        clean_copy(in_r != nullptr ? in_r + done : nullptr, in_right_.data(), n);
        // A single frame (hosts running one-frame blocks) through the engine's leaner frame entry;
        // the engine gives the same samples either way.
        const Result<Unit, EngineError> processed =
            n == 1 ? handle_.process_sample(in_left_[0], in_right_[0], wet_left_[0], wet_right_[0])
                   : handle_.process(std::span(in_left_).first(n), std::span(in_right_).first(n),
                                     std::span(wet_left_).first(n), std::span(wet_right_).first(n));
        if (!processed.ok()) return processed;

        // The same plug-in-side mix as process_frame, frame by frame, over the engine's output.
        if (out_l != nullptr || out_r != nullptr) {
            for (std::uint32_t i = 0; i < n; ++i) {
                const float mid = (wet_left_[i] + wet_right_[i]) * 0.5f;
                const float side = (wet_left_[i] - wet_right_[i]) * 0.5f * width_;
                wet_left_[i] = mix_sample(mid + side, wet_, in_left_[i], dry_);
                wet_right_[i] = mix_sample(mid - side, wet_, in_right_[i], dry_);
            }
            if (out_l != nullptr) std::copy_n(wet_left_.data(), n, out_l + done);
            if (out_r != nullptr) std::copy_n(wet_right_.data(), n, out_r + done);
        }
        hand_off_spectrum(flags, sink);
        done += n;
    }
    return Unit{};
}

} // namespace nivora::product
