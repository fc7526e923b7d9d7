#include "engine/nivora_engine.h"

#include "engine/denormal_guard.h"
#include "engine/float8.h"
#include "engine/vector_width.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>
#include <exception>
#if defined(_WIN32)
#include <random>
#else
#include <sys/random.h>
#endif

namespace nivora::engine {
namespace {

std::uint32_t seed_from_os() {
#if defined(_WIN32)
    try {
        std::random_device device;
        return static_cast<std::uint32_t>(device());
    } catch (const std::exception&) {
    }
#else
    // Not std::random_device: on Linux it calls arc4random, which older C libraries lack, and
    // the shipped plug-in must load there.
    std::uint32_t seed = 0;
    if (getrandom(&seed, sizeof seed, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof seed)) return seed;
#endif
    // No OS source here: the clock still makes every engine sound different.
    return static_cast<std::uint32_t>(
        std::chrono::high_resolution_clock::now().time_since_epoch().count());
}

// A bit test rather than std::isfinite, so that the sample loops vectorise.
float finite_or_zero(float x) {
    std::uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return (bits & 0x7f800000u) != 0x7f800000u ? x : 0.0f;
}

// True when every sample enters the rings as a zero (non-finite ones do).
bool enters_as_zeros(const float* x, std::uint32_t m) {
    std::uint32_t any = 0;
    for (std::uint32_t i = 0; i < m; ++i) {
        std::uint32_t bits;
        std::memcpy(&bits, x + i, sizeof bits);
        any |= (bits & 0x7f800000u) != 0x7f800000u ? bits << 1 : 0u;
    }
    return any == 0;
}

// The engine's dry/wet law along the mix ramp: dry = min(1, 2 - 2 mix), wet = mix^2, each
// interpolated linearly between the previous and the current mix, in 64 bits.
struct MixRamp {
    explicit MixRamp(const ParamSmoother& smoother) {
        const double from = smoother.previous(ParamSmoother::Mix);
        const double to = smoother.current(ParamSmoother::Mix);
        dry_from = dry_gain(from);
        dry_change = dry_gain(to) - dry_from;
        wet_from = from * from;
        wet_change = to * to - wet_from;
    }

    // One output sample from the (finite) input x and the frame transform's output y.
    float apply(double position, float x, float y) const {
        const float dry = static_cast<float>((dry_from + dry_change * position) * x);
        return static_cast<float>(dry + (wet_from + wet_change * position) * y);
    }

    // apply() for m samples from sample `first` of the ramp. Input samples enter as in the rings:
    // non-finite ones as 0.
    void apply(const ParamSmoother::Ramp& ramp, std::uint32_t first, const float* x, const float* y,
               float* out, std::uint32_t m) const {
        if (ramp.step != 0.0 && (dry_change != 0.0 || wet_change != 0.0)) {
            for (std::uint32_t i = 0; i < m; ++i)
                out[i] = apply(ramp.at(first + i), finite_or_zero(x[i]), y[i]);
            return;
        }
        // The gains cannot move: the same two products for every sample, and for the plug-in's
        // fully wet engine (dry 0, wet 1) the sum (0 x) + y, which float arithmetic gives exactly.
        const double dry = dry_from + dry_change * ramp.at(first);
        const double wet = wet_from + wet_change * ramp.at(first);
        if (dry == 0.0 && !std::signbit(dry) && wet == 1.0) {
            for (std::uint32_t i = 0; i < m; ++i)
                out[i] = 0.0f * finite_or_zero(x[i]) + y[i];
            return;
        }
        for (std::uint32_t i = 0; i < m; ++i) {
            const float d = static_cast<float>(dry * finite_or_zero(x[i]));
            out[i] = static_cast<float>(d + wet * y[i]);
        }
    }

    static double dry_gain(double mix) { return std::min(1.0, 2.0 - 2.0 * mix); }

    double dry_from, dry_change, wet_from, wet_change;
};

} // namespace

NivoraEngine::NivoraEngine() : NivoraEngine(seed_from_os()) {}

NivoraEngine::NivoraEngine(std::uint32_t seed) : sparkles_(seed) {
    apply_params_without_ramp(EngineParams{});
}

bool NivoraEngine::configure(double sample_rate, std::uint32_t max_block_size) {
    configured_ = false;
    max_block_size_ = 0;
    if (!std::isfinite(sample_rate) || !(sample_rate > 0.0) || max_block_size == 0) return false;
    try {
        if (!transform_.configure(sample_rate, kChannels)) return false;
        wide_ = wide_vectors_enabled();
        bank_.build(sample_rate, transform_.block_length(), transform_.fft_size(),
                    transform_.hop());
        tracker_.configure(kChannels, bank_.size());
        sparkles_.configure(bank_, kChannels, sample_rate, transform_.fft_size());
        spectra_.configure(bank_.size());
        wet_.assign(std::size_t{kChannels} * transform_.hop(), 0.0f);
    } catch (const std::exception&) { // bad_alloc, length_error
        return false;
    }
    sample_rate_ = sample_rate;
    skipped_hops_ = 0;
    smoother_.set_sample_rate(sample_rate);
    // A new hop length makes the old hop phase meaningless; count from the first sample.
    samples_since_hop_ = 0;
    reset();
    max_block_size_ = max_block_size;
    configured_ = true;
    return true;
}

bool NivoraEngine::set_params(const EngineParams& p) {
    const float fields[] = {p.mix,     p.decay,         p.damping,
                            p.speed,   p.sparkle_decay, p.sparkle_density,
                            p.shimmer, p.low_cut_hz,    p.high_cut_hz};
    for (float field : fields) {
        if (!std::isfinite(field)) return false;
    }
    smoother_.set_target(ParamSmoother::Mix, p.mix);
    smoother_.set_target(ParamSmoother::Decay, p.decay);
    smoother_.set_target(ParamSmoother::Damping, p.damping);
    smoother_.set_target(ParamSmoother::Speed, p.speed);
    smoother_.set_target(ParamSmoother::SparkleDecay, p.sparkle_decay);
    smoother_.set_target(ParamSmoother::SparkleDensity, p.sparkle_density);
    smoother_.set_target(ParamSmoother::Shimmer, p.shimmer);
    low_cut_hz_ = p.low_cut_hz;
    high_cut_hz_ = p.high_cut_hz;
    return true;
}

bool NivoraEngine::apply_params_without_ramp(const EngineParams& params) {
    if (!set_params(params)) return false;
    smoother_.snap();
    return true;
}

void NivoraEngine::reset() {
    smoother_.latch();
    transform_.reset();
    collect_output();
    spectra_.reset();
    tracker_.reset();
    sparkles_.reset();
    // The rings hold zeros now, but the window sums their start-up values: a hop may be skipped
    // again only once every sum has gone through whole hops.
    silent_input_ = transform_.block_length();
    silent_hops_ = 0;
    hop_skipped_ = false;
    skipped_hops_in_row_ = 0;
    wet_is_zero_ = false;
    curves_silent_ = false;
}

void NivoraEngine::collect_output() {
    const std::uint32_t hop = transform_.hop();
    if (wet_.size() != std::size_t{kChannels} * hop) return; // not configured
    const std::uint32_t phase = samples_since_hop_;
    float* const out[kChannels] = {wet_.data() + phase, wet_.data() + hop + phase};
    transform_.take_output(out, hop - phase);
}

void NivoraEngine::set_analysis_enabled(bool enabled) {
    // Only the audio thread writes either flag, so plain stores do what an exchange would, without
    // a locked instruction per call (the plug-in calls this for every stretch it runs).
    spectrum_ready_.store(false, std::memory_order_release);
    spectrum_wanted_.store(enabled, std::memory_order_release);
}

bool NivoraEngine::analysis_ready() const {
    return spectrum_ready_.load(std::memory_order_acquire);
}

bool NivoraEngine::process(std::span<const float> in_left, std::span<const float> in_right,
                           std::span<float> out_left, std::span<float> out_right, std::uint32_t n) {
    if (!configured_ || n > max_block_size_) return false;
    if (in_left.size() < n || in_right.size() < n || out_left.size() < n || out_right.size() < n) {
        return false;
    }
    if (n == 0) return true;
    const float* const in[kChannels] = {in_left.data(), in_right.data()};
    float* const out[kChannels] = {out_left.data(), out_right.data()};
    process_block(in, out, n);
    return true;
}

bool NivoraEngine::process_silence(std::uint32_t n) {
    if (!configured_ || n > max_block_size_ || !output_is_silent()) return false;
    if (n == 0) return true;
    // process() of n zeros, less everything that would only move zeros around.
    const bool wanted_at_start = spectrum_wanted_.load(std::memory_order_acquire);
    smoother_.begin_block(n);
    const std::uint32_t hop = transform_.hop();
    bool hopped = false;
    for (std::uint32_t start = 0; start < n;) {
        const std::uint32_t m = std::min(n - start, hop - samples_since_hop_);
        transform_.advance_input(m);
        count_silent_input(true, m);
        samples_since_hop_ += m;
        if (samples_since_hop_ == hop) {
            run_hop();
            hopped = true;
        }
        start += m;
    }
    finish_call(hopped, wanted_at_start);
    return true;
}

bool NivoraEngine::process_sample(float in_left, float in_right, float& out_left,
                                  float& out_right) {
    // process() for n = 1, written out: the plug-in calls this once per sample frame.
    if (!configured_) return false;
    const DenormalGuard denormal_guard;
    const bool wanted_at_start = spectrum_wanted_.load(std::memory_order_acquire);
    const double position = smoother_.begin_block(1).at(0);
    const MixRamp mix(smoother_);
    const float left = finite_or_zero(in_left);
    const float right = finite_or_zero(in_right);
    const bool silent = left == 0.0f && right == 0.0f;
    const std::uint32_t phase = samples_since_hop_;
    if (silent && output_is_silent()) {
        out_left = 0.0f;
        out_right = 0.0f;
    } else {
        transform_.write_input_sample(0, left);
        transform_.write_input_sample(1, right);
        out_left = mix.apply(position, left, wet_[phase]);
        out_right = mix.apply(position, right, wet_[transform_.hop() + phase]);
    }
    transform_.advance_input(1);
    count_silent_input(silent, 1);
    const bool hopped = ++samples_since_hop_ == transform_.hop();
    if (hopped) run_hop();
    finish_call(hopped, wanted_at_start);
    return true;
}

void NivoraEngine::process_block(const float* const in[kChannels], float* const out[kChannels],
                                 std::uint32_t n) {
    if (wide_) {
        process_block_wide(in, out, n);
    } else {
        process_stretch(in, out, n);
    }
}

// The sample loops compiled for AVX2, eight samples per vector: the same operations.
NIVORA_WIDE void NivoraEngine::process_block_wide(const float* const in[kChannels],
                                                  float* const out[kChannels], std::uint32_t n) {
    process_stretch(in, out, n);
}

[[gnu::always_inline]] inline void NivoraEngine::process_stretch(const float* const in[kChannels],
                                                                 float* const out[kChannels],
                                                                 std::uint32_t n) {
    const DenormalGuard denormal_guard;
    const bool wanted_at_start = spectrum_wanted_.load(std::memory_order_acquire);
    const ParamSmoother::Ramp ramp = smoother_.begin_block(n);
    const MixRamp mix(smoother_);

    const std::uint32_t hop = transform_.hop();
    bool hopped = false;
    for (std::uint32_t start = 0; start < n;) {
        const std::uint32_t phase = samples_since_hop_;
        const std::uint32_t m = std::min(n - start, hop - phase);
        const bool silent =
            enters_as_zeros(in[0] + start, m) && enters_as_zeros(in[1] + start, m);
        if (silent && output_is_silent()) {
            // Zeros into rings of zeros, and every mix law gives +0 for a zero input and a +0
            // wet sample.
            for (std::uint32_t c = 0; c < kChannels; ++c)
                std::fill_n(out[c] + start, m, 0.0f);
            transform_.advance_input(m);
        } else {
            // Inputs go into the rings before any output is written: buffers may be shared.
            for (std::uint32_t c = 0; c < kChannels; ++c)
                transform_.write_input(c, in[c] + start, m);
            transform_.advance_input(m);
            for (std::uint32_t c = 0; c < kChannels; ++c) {
                mix.apply(ramp, start, in[c] + start, wet_.data() + c * hop + phase,
                          out[c] + start, m);
            }
        }
        count_silent_input(silent, m);
        samples_since_hop_ += m;
        if (samples_since_hop_ == hop) {
            run_hop();
            hopped = true;
        }
        start += m;
    }
    finish_call(hopped, wanted_at_start);
}

void NivoraEngine::finish_call(bool hopped, bool wanted_at_start) {
    if (!hopped) return;
    if (wanted_at_start) {
        if (!hop_skipped_) {
            spectra_.compute(bank_, tracker_, sparkles_, transform_.hop());
            curves_silent_ = false;
        } else if (!curves_silent_) {
            // What the computation gives for silent bands: every curve at zero.
            spectra_.reset();
            curves_silent_ = true;
        }
    }
    if (spectrum_wanted_.load(std::memory_order_relaxed)) {
        spectrum_wanted_.store(false, std::memory_order_relaxed);
        spectrum_ready_.store(true, std::memory_order_release);
    }
}

void NivoraEngine::run_hop() {
    samples_since_hop_ = 0;
    const bool silent_input = silent_input_ == transform_.block_length();
    // Silent input, silent bands and an output ring of zeros (every frame still in it was
    // silent): this hop would add zeros to zeros, and wet_ already holds them.
    hop_skipped_ =
        silence_skipping_ && silent_input && silent_hops_ == transform_.overlap_hops();
    if (hop_skipped_) {
        transform_.skip_silent_hop();
        ++skipped_hops_;
        // The first skipped hop in a row looks at the wet samples the last computed one left.
        if (skipped_hops_in_row_++ == 0) {
            wet_is_zero_ = std::all_of(wet_.begin(), wet_.end(),
                                       [](float v) { return std::bit_cast<std::uint32_t>(v) == 0; });
        }
        return;
    }
    skipped_hops_in_row_ = 0;
    // A frame of zeros has a spectrum of zeros: neither transformed nor sampled, the tracker is
    // told. (The sparkles overwrite the spectra afterwards either way.)
    if (!silent_input) {
        for (std::uint32_t c = 0; c < kChannels; ++c)
            transform_.analyse(c);
    }
    std::complex<float>* spectra[kChannels] = {transform_.spectrum(0).data(),
                                               transform_.spectrum(1).data()};
    const std::complex<float>* analysed[kChannels] = {spectra[0], spectra[1]};
    // The sparkle step completes the tracker's target level alongside its own band loop.
    tracker_.track_deferred(bank_, analysed, smoother_.target(ParamSmoother::Decay),
                            smoother_.target(ParamSmoother::Damping), silent_input);
    SparkleSettings settings;
    settings.speed = smoother_.target(ParamSmoother::Speed);
    settings.sparkle_decay = smoother_.target(ParamSmoother::SparkleDecay);
    settings.sparkle_density = smoother_.target(ParamSmoother::SparkleDensity);
    settings.shimmer = smoother_.target(ParamSmoother::Shimmer);
    settings.low_cut_hz = low_cut_hz_;
    settings.high_cut_hz = high_cut_hz_;
    sparkles_.step(bank_, tracker_, settings, spectra);
    for (std::uint32_t c = 0; c < kChannels; ++c)
        transform_.synthesise(c);
    collect_output();
    // Only a silent frame can leave silent bands, so the (short-circuiting) check runs only then.
    if (silent_input && tracker_.is_silent() && sparkles_.is_silent()) {
        silent_hops_ = std::min(silent_hops_ + 1, transform_.overlap_hops());
    } else {
        silent_hops_ = 0;
    }
}

bool NivoraEngine::take(EditorSpectra::Curve curve, std::span<float> out) const {
    return configured_ && spectra_.take(curve, out);
}

bool NivoraEngine::take_power(EditorSpectra::Curve curve, std::span<float> out) const {
    const std::span<const float> power = spectra_.power(curve);
    if (!configured_ || out.size() < power.size()) return false;
    std::copy(power.begin(), power.end(), out.begin());
    return true;
}

bool NivoraEngine::take_hz(std::span<float> out) const {
    if (!configured_ || out.size() < bank_.hz.size()) return false;
    std::copy(bank_.hz.begin(), bank_.hz.end(), out.begin());
    return true;
}

bool NivoraEngine::take_target(std::span<float> out) const {
    return take(EditorSpectra::Curve::Target, out);
}
bool NivoraEngine::take_sparkle_left(std::span<float> out) const {
    return take(EditorSpectra::Curve::SparkleLeft, out);
}
bool NivoraEngine::take_sparkle_right(std::span<float> out) const {
    return take(EditorSpectra::Curve::SparkleRight, out);
}
bool NivoraEngine::take_shimmer(std::span<float> out) const {
    return take(EditorSpectra::Curve::Shimmer, out);
}

} // namespace nivora::engine
