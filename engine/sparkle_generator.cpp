#include "engine/sparkle_generator.h"

#include "engine/float8.h"
#include "engine/rank_select.h"
#include "engine/vector_width.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace nivora::engine {

void SparkleGenerator::configure(const BandBank& bank, std::uint32_t channels, double sample_rate,
                                 std::uint32_t fft_size) {
    channels_ = 0;
    bands_ = 0;
    const std::uint32_t bands = bank.size();
    state_.resize(channels);
    for (ChannelState& s : state_) {
        for (AlignedVector<float>* v :
             {&s.power, &s.ph_re, &s.ph_im, &s.o_re, &s.o_im, &s.weight}) {
            v->assign(bands, 0.0f);
        }
        s.sounding.assign(bands, 0);
        s.sounding_count = 0;
    }
    osc_bin_.assign(bank.bin.begin(), bank.bin.end());
    contributions_.assign(std::size_t{4} * bands, 0.0f);
    in_cut_.assign(bands, 0u);
    rank_keys_.assign(bands, 0u);
    entry_.assign(bands, 0);
    candidates_.assign(bands, 0);
    keys_.assign(bands, 0u);
    bins_ = fft_size / 2;
    sample_rate_ = static_cast<float>(sample_rate);
    fft_size_ = static_cast<float>(fft_size);
    ceiling_ = static_cast<float>(std::pow(10.0, kCeilingDb / 10.0));
    candidates_valid_ = false;
    all_sounding_valid_ = false;
    channel_share_ = 1.0f / static_cast<float>(channels);
    share_is_exact_ = std::has_single_bit(channels);
    wide_ = wide_vectors_enabled();
    channels_ = channels;
    bands_ = bands;
}

void SparkleGenerator::reset() {
    for (ChannelState& s : state_) {
        for (AlignedVector<float>* v :
             {&s.power, &s.ph_re, &s.ph_im, &s.o_re, &s.o_im, &s.weight}) {
            std::fill(v->begin(), v->end(), 0.0f);
        }
        s.sounding_count = 0;
    }
    all_sounding_valid_ = false;
}

bool SparkleGenerator::is_silent() const {
    for (const ChannelState& s : state_) {
        for (const AlignedVector<float>* v : {&s.power, &s.o_re, &s.o_im}) {
            if (!all_zero(v->data(), v->size())) return false;
        }
    }
    return true;
}

SparkleGenerator::HopConstants SparkleGenerator::hop_constants(const SparkleSettings& settings) {
    HopConstants c;
    c.trigger_probability = std::min(1.0f, static_cast<float>(settings.speed * 5.0 * 0.001));
    c.start_gain =
        2.0f / (static_cast<float>(std::pow(10.0, -settings.sparkle_decay / 5.0)) + 1.0f);
    const float y = static_cast<float>((settings.sparkle_decay / 20.0) * settings.speed);
    const float per_hop = y * 5.0f / 1000.0f;
    c.fade = static_cast<float>(std::exp(-2.3 * static_cast<double>(per_hop)));
    c.shimmer = static_cast<float>(settings.shimmer);
    c.shift_gain = std::sqrt(c.shimmer);
    return c;
}

void SparkleGenerator::step(const BandBank& bank, BandTracker& tracker,
                            const SparkleSettings& settings,
                            std::span<std::complex<float>* const> spectra) {
    const HopConstants constants = hop_constants(settings);
    for (std::uint32_t c = 0; c < channels_; ++c)
        trigger_fade_advance(c, bank, tracker, constants);
    choose_sounding(settings);
    for (std::uint32_t c = 0; c < channels_; ++c)
        resynthesise(c, spectra[c]);
}

void SparkleGenerator::refill_draws() {
    if (wide_) {
        refill_draws_wide();
        return;
    }
    rng_.fill_unit_floats(draws_.data());
    draw_pos_ = 0;
}

NIVORA_WIDE void SparkleGenerator::refill_draws_wide() {
#if NIVORA_HAVE_FLOAT8
    rng_.fill_unit_floats<8>(draws_.data());
#else
    rng_.fill_unit_floats(draws_.data());
#endif
    draw_pos_ = 0;
}

// Inline: most bands take only the first few lines; a trigger goes out of line.
inline void SparkleGenerator::trigger_band(ChannelState& s, std::uint32_t k, const BandBank& bank,
                                           const BandTracker& tracker,
                                           const HopConstants& constants) {
    const float lvl = share_of_level(tracker.target()[k]);
    float power = s.power[k];
    bool trigger = power > lvl * ceiling_;
    if (!trigger) {
        trigger = draw() < constants.trigger_probability;
        if (!trigger) power = constants.fade * power;
    }
    if (trigger) [[unlikely]] {
        power = retrigger(s, k, lvl, bank, tracker, constants);
    }
    s.power[k] = power;
    if (s.o_re[k] * s.o_re[k] + s.o_im[k] * s.o_im[k] < 1e-30f) [[unlikely]] {
        const float u4 = draw();
        s.o_re[k] = 0.01f;
        s.o_im[k] = u4 - 0.5f;
    }
}

inline bool SparkleGenerator::fade_four(ChannelState& s, std::uint32_t k,
                                        const BandTracker& tracker, const HopConstants& constants) {
    // Up to eight draws are looked at: near the end of the buffer, the band-by-band path refills.
    if (draw_pos_ + 8 > Mt19937::kSize) return false;
    const Float4 lvl = share_of_level(load<Float4>(&tracker.target()[k]));
    const Float4 power = load<Float4>(&s.power[k]);
    if (any_true(power > lvl * splat<Float4>(ceiling_))) return false;
    const Float4 o_re = load<Float4>(&s.o_re[k]);
    const Float4 o_im = load<Float4>(&s.o_im[k]);
    const Mask4 reseed = o_re * o_re + o_im * o_im < splat<Float4>(1e-30f);
    const float* u = draws_.data() + draw_pos_;
    const Float4 p = splat<Float4>(constants.trigger_probability);
    if (!any_true(reseed)) {
        if (any_true(load<Float4>(u) < p)) return false;
        draw_pos_ += 4;
    } else if (all_true(reseed)) {
        // Per band the trigger test's draw, then the re-seed's.
        if (any_true(Float4{u[0], u[2], u[4], u[6]} < p)) return false;
        store(&s.o_re[k], splat<Float4>(0.01f));
        store(&s.o_im[k], Float4{u[1], u[3], u[5], u[7]} - splat<Float4>(0.5f));
        draw_pos_ += 8;
    } else {
        return false;
    }
    store(&s.power[k], splat<Float4>(constants.fade) * power);
    return true;
}

namespace {

// O <- O Ph, then O <- O sqrt(A / (|O|^2 + 1e-30)) for the bands k .. k + lanes.
// A stopped oscillator (O Ph = 0) stays at 0: scaling it would give 0 * inf when A is large.
// Returns false when a lane's state is no longer finite.
// T's lanes from p, four at a time: the trigger step has just written them in fours (or one by
// one), and a wider load over two narrower stores waits for them to reach the cache.
template <class T>
NIVORA_KERNEL T load_fours(const float* p) {
#if NIVORA_HAVE_FLOAT8
    if constexpr (sizeof(T) == sizeof(Float8)) return join(load<Float4>(p), load<Float4>(p + 4));
#endif
    return load<T>(p);
}

template <class T>
NIVORA_KERNEL bool advance_lanes(const float* power, const float* ph_re, const float* ph_im, float* o_re,
                   float* o_im, std::uint32_t k) {
    const T a = load_fours<T>(power + k);
    const T p_re = load_fours<T>(ph_re + k);
    const T p_im = load_fours<T>(ph_im + k);
    const T x_re = load_fours<T>(o_re + k);
    const T x_im = load_fours<T>(o_im + k);
    const T re = x_re * p_re - x_im * p_im;
    const T im = x_re * p_im + x_im * p_re;
    const T o2 = re * re + im * im;
    const T scale = zero_unless_positive(o2, square_root(a / (o2 + splat<T>(1e-30f))));
    const T new_re = re * scale;
    const T new_im = im * scale;
    store(o_re + k, new_re);
    store(o_im + k, new_im);
    const T zero = splat<T>(0.0f);
    return !any_nan(a * zero + new_re * zero + new_im * zero);
}

} // namespace

template <class T>
NIVORA_KERNEL void SparkleGenerator::advance_bands(ChannelState& s, std::uint32_t k) {
    if (advance_lanes<T>(s.power.data(), s.ph_re.data(), s.ph_im.data(), s.o_re.data(),
                         s.o_im.data(), k)) {
        return;
    }
    for (std::uint32_t band = k; band < k + sizeof(T) / sizeof(float); ++band) {
        if (!std::isfinite(s.power[band]) || !std::isfinite(s.o_re[band]) ||
            !std::isfinite(s.o_im[band])) {
            s.power[band] = s.o_re[band] = s.o_im[band] = s.ph_re[band] = s.ph_im[band] = 0.0f;
        }
    }
}

template <class T>
NIVORA_KERNEL void SparkleGenerator::trigger_fade_advance_lanes(std::uint32_t channel,
                                                             const BandBank& bank,
                                                             BandTracker& tracker,
                                                             const HopConstants& constants) {
    ChannelState& s = state_[channel];
    // Most bands neither trigger nor reseed, or all of a group reseed (silence): those groups go
    // four at a time, the others band by band. Either way the draws are used in band order.
    // Bands do not touch each other's state, so each group of T's width is advanced in one step
    // after its trigger steps.
    constexpr std::uint32_t lanes = sizeof(T) / sizeof(float);
    const auto trigger_four = [&](std::uint32_t k) {
        if (!fade_four(s, k, tracker, constants)) {
            for (std::uint32_t band = k; band < k + 4; ++band)
                trigger_band(s, band, bank, tracker, constants);
        }
    };
    std::uint32_t k = 0;
    for (; k + lanes <= bands_; k += lanes) {
        // A target level still pending (track_deferred) is completed alongside this loop: its
        // smoothing is a serial chain that would otherwise run on its own.
        tracker.finish_target(k + lanes);
        for (std::uint32_t four = k; four < k + lanes; four += 4)
            trigger_four(four);
        advance_bands<T>(s, k);
    }
    for (; k + 4 <= bands_; k += 4) {
        tracker.finish_target(k + 4);
        trigger_four(k);
        advance_bands<Float4>(s, k);
    }
    tracker.finish_target(bands_);
    for (; k < bands_; ++k) {
        trigger_band(s, k, bank, tracker, constants);
        advance_bands<float>(s, k);
    }
}

void SparkleGenerator::trigger_fade_advance(std::uint32_t channel, const BandBank& bank,
                                            BandTracker& tracker, const HopConstants& constants) {
    if (wide_) {
        trigger_fade_advance_wide(channel, bank, tracker, constants);
    } else {
        trigger_fade_advance_lanes<Float4>(channel, bank, tracker, constants);
    }
}

NIVORA_WIDE void SparkleGenerator::trigger_fade_advance_wide(std::uint32_t channel,
                                                             const BandBank& bank,
                                                             BandTracker& tracker,
                                                             const HopConstants& constants) {
#if NIVORA_HAVE_FLOAT8
    trigger_fade_advance_lanes<Float8>(channel, bank, tracker, constants);
#else
    trigger_fade_advance_lanes<Float4>(channel, bank, tracker, constants);
#endif
}

float SparkleGenerator::retrigger(ChannelState& s, std::uint32_t k, float lvl, const BandBank& bank,
                                  const BandTracker& tracker, const HopConstants& constants) {
    const std::span<const float> t_re = tracker.estimate_re();
    const std::span<const float> t_im = tracker.estimate_im();
    float power = constants.start_gain * lvl;
    const float tau = (t_re[k] + t_re[k]) / (tracker.energy()[k] + 1e-30f) - 1.0f;
    const float u1 = draw();
    const float beta = u1 * u1 * u1 * (tau + tau) + 1.0f;
    float g = std::sqrt(std::fabs(1.0f - beta * beta));
    if (draw() < 0.5f) g = -g;
    // (β, g) turned by one hop at the band centre, then by the measured advance T.
    const float cs = bank.cos_theta[k];
    const float sn = bank.sin_theta[k];
    const float a_re = beta * cs - g * sn;
    const float a_im = beta * sn + g * cs;
    const float b_re = a_re * t_re[k] - a_im * t_im[k];
    const float b_im = a_re * t_im[k] + a_im * t_re[k];
    // |b| through double: the squares are exact and cannot overflow, and it is glibc's hypotf
    // bit for bit without the call (and the same value on every platform's libm).
    const double b2 = static_cast<double>(b_re) * b_re + static_cast<double>(b_im) * b_im;
    const float norm = static_cast<float>(std::sqrt(b2)) + 1e-30f;
    float ph_re = b_re / norm;
    float ph_im = b_im / norm;

    const float u3 = draw();
    float f = bank.hz[k];
    if (f < kShiftLimitHz) {
        float shift = constants.shimmer + u3;
        for (int steps = 0; shift >= 1.0f && steps < kMaxOctaveSteps; ++steps) {
            f = f + f;
            shift = shift - 1.0f;
            const float sq_re = ph_re * ph_re - ph_im * ph_im;
            const float sq_im = 2.0f * ph_re * ph_im;
            ph_re = sq_re;
            ph_im = sq_im;
            power = power * constants.shift_gain;
            if (f >= kShiftLimitHz) break;
        }
    }
    float position = (f / sample_rate_) * fft_size_;
    if (position >= static_cast<float>(bins_) - 1.0f) {
        // No room to write it: silent until its next trigger.
        position = 0.0f;
        ph_re = 0.0f;
        ph_im = 0.0f;
    }
    positions_moved_ |=
        std::bit_cast<std::uint32_t>(osc_bin_[k]) != std::bit_cast<std::uint32_t>(position);
    osc_bin_[k] = position;
    s.ph_re[k] = ph_re;
    s.ph_im[k] = ph_im;
    return power;
}


void SparkleGenerator::find_candidates(double low_cut_hz, double high_cut_hz) {
    // Branch-free: whether a band lies within the cuts is hard to predict once sparkles shift.
    std::uint32_t count = 0;
    for (std::uint32_t k = 0; k < bands_; ++k) {
        const float frequency = (osc_bin_[k] / fft_size_) * sample_rate_;
        const double f = frequency;
        const bool in_cut = (low_cut_hz <= f) & (f <= high_cut_hz);
        candidates_[count] = k;
        count += in_cut ? 1u : 0u;
        in_cut_[k] = in_cut ? ~0u : 0u;
    }
    candidate_count_ = count;
    candidates_low_cut_ = low_cut_hz;
    candidates_high_cut_ = high_cut_hz;
    candidates_valid_ = true;
    all_sounding_valid_ = false;
}

void SparkleGenerator::choose_sounding(const SparkleSettings& settings) {
    float density = static_cast<float>(settings.sparkle_density);
    if (!(density > 0.0f)) density = 0.0f;
    if (density > 1.0f) density = 1.0f;

    // A NaN cut compares unequal, so it is looked at afresh every hop.
    if (!candidates_valid_ || positions_moved_ || settings.low_cut_hz != candidates_low_cut_ ||
        settings.high_cut_hz != candidates_high_cut_) {
        find_candidates(settings.low_cut_hz, settings.high_cut_hz);
    }
    positions_moved_ = false;
    const std::uint32_t count = candidate_count_;
    if (count == 0) {
        for (ChannelState& s : state_) {
            std::fill(s.weight.begin(), s.weight.end(), 0.0f);
            s.sounding_count = 0;
        }
        all_sounding_valid_ = false;
        return;
    }

    // Every candidate at weight 1, every other band at 0.
    const auto all_sound = [this, count](ChannelState& s) {
        const Mask4 one = std::bit_cast<Mask4>(splat<Float4>(1.0f));
        std::uint32_t k = 0;
        for (; k + 4 <= bands_; k += 4)
            store(&s.weight[k], std::bit_cast<Float4>(load<Mask4>(&in_cut_[k]) & one));
        for (; k < bands_; ++k)
            s.weight[k] = in_cut_[k] != 0 ? 1.0f : 0.0f;
        std::copy_n(candidates_.begin(), count, s.sounding.begin());
        s.sounding_count = count;
    };
    if (density >= 1.0f) {
        if (!all_sounding_valid_) {
            for (ChannelState& s : state_)
                all_sound(s);
            all_sounding_valid_ = true;
        }
        return;
    }
    all_sounding_valid_ = false;
    const float n = density * density * density * static_cast<float>(count - 1) + 1.0f;
    const float whole = std::floor(n);
    const std::uint32_t m = static_cast<std::uint32_t>(whole);
    const float partial = std::sqrt(n - whole);
    for (ChannelState& s : state_) {
        if (m >= count) {
            all_sound(s);
            continue;
        }
        // Only the loudest m and the next one matter: find the power `edge` of the (m+1)-th
        // loudest candidate by a selection, not a sort. It runs over every band, the ones outside
        // the cuts keyed 0: they rank at or below every candidate, and m < count, so the edge is
        // the same. In exchange the keys are computed, and compared below, four bands at a time.
        std::uint32_t k = 0;
        for (; k + 4 <= bands_; k += 4) {
            const Float4 power = load<Float4>(&s.power[k]);
            const Mask4 keep = (power > splat<Float4>(0.0f)) & load<Mask4>(&in_cut_[k]);
            const Mask4 key = std::bit_cast<Mask4>(power) & keep;
            std::memcpy(&rank_keys_[k], &key, sizeof key);
        }
        for (; k < bands_; ++k)
            rank_keys_[k] = in_cut_[k] != 0 ? power_rank_key(s.power[k]) : 0u;
        std::copy_n(rank_keys_.begin(), bands_, keys_.begin());
        const std::uint32_t edge = select_descending(keys_.data(), bands_, m);
        // Louder than the edge: weight 1, else 0 (outside the cuts: key 0, never louder). Keys are
        // float bit patterns of positive powers, below 2^31, so a signed comparison orders them.
        // Candidates at the edge then fill the remaining full places in index order, the next
        // one gets the partial weight, any others stay silent.
        std::uint32_t louder = 0;
        const Mask4 edge4 = {std::int32_t(edge), std::int32_t(edge), std::int32_t(edge),
                             std::int32_t(edge)};
        k = 0;
        for (; k + 4 <= bands_; k += 4) {
            Mask4 key;
            std::memcpy(&key, &rank_keys_[k], sizeof key);
            const Mask4 above = key > edge4;
            store(&s.weight[k],
                  std::bit_cast<Float4>(above & std::bit_cast<Mask4>(splat<Float4>(1.0f))));
            louder +=
                static_cast<std::uint32_t>(std::popcount(static_cast<unsigned>(lane_bits(above))));
        }
        for (; k < bands_; ++k) {
            const bool above = rank_keys_[k] > edge;
            s.weight[k] = above ? 1.0f : 0.0f;
            louder += above ? 1u : 0u;
        }
        std::uint32_t full_left = m - louder;
        bool partial_left = true;
        for (std::uint32_t i = 0; i < count && (full_left > 0 || partial_left); ++i) {
            const std::uint32_t band = candidates_[i];
            if (rank_keys_[band] != edge) continue;
            if (full_left > 0) {
                s.weight[band] = 1.0f;
                --full_left;
            } else {
                s.weight[band] = partial;
                partial_left = false;
            }
        }
        // Who sounds, in band order (a partial weight may be 0).
        std::uint32_t sounding = 0;
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint32_t band = candidates_[i];
            s.sounding[sounding] = band;
            sounding += s.weight[band] > 0.0f ? 1u : 0u;
        }
        s.sounding_count = sounding;
    }
}

namespace {

// Four bands' (lo_re, lo_im, hi_re, hi_im), given as one vector per quantity, stored band after
// band: a 4 x 4 transpose.
NIVORA_KERNEL void store_by_band(float* out, Float4 a, Float4 b, Float4 c, Float4 d) {
    const Float4 ab_low = __builtin_shufflevector(a, b, 0, 4, 1, 5);
    const Float4 ab_high = __builtin_shufflevector(a, b, 2, 6, 3, 7);
    const Float4 cd_low = __builtin_shufflevector(c, d, 0, 4, 1, 5);
    const Float4 cd_high = __builtin_shufflevector(c, d, 2, 6, 3, 7);
    store(out, __builtin_shufflevector(ab_low, cd_low, 0, 1, 4, 5));
    store(out + 4, __builtin_shufflevector(ab_low, cd_low, 2, 3, 6, 7));
    store(out + 8, __builtin_shufflevector(ab_high, cd_high, 0, 1, 4, 5));
    store(out + 12, __builtin_shufflevector(ab_high, cd_high, 2, 3, 6, 7));
}

#if NIVORA_HAVE_FLOAT8
NIVORA_KERNEL void store_by_band(float* out, Float8 a, Float8 b, Float8 c, Float8 d) {
    store_by_band(out, low_half(a), low_half(b), low_half(c), low_half(d));
    store_by_band(out + 16, high_half(a), high_half(b), high_half(c), high_half(d));
}
#endif

} // namespace

template <class T>
NIVORA_KERNEL void SparkleGenerator::prepare_contributions_lanes(const ChannelState& s) {
    using Int = typename IntLanes<T>::type;
    constexpr std::uint32_t lanes = sizeof(T) / sizeof(float);
    const float last_position = static_cast<float>(bins_) - 1.001f;
    // Per band: the entry below its position and what it adds there and to the next entry,
    // (lo_re, lo_im, hi_re, hi_im) = w O (1 - t, t), the four side by side, as resynthesise adds
    // them with one vector add. A vector of bands at a time.
    std::uint32_t k = 0;
    for (; k + lanes <= bands_; k += lanes) {
        const T w = load<T>(&s.weight[k]);
        T x = load<T>(&osc_bin_[k]);
        const T last = splat<T>(last_position);
        x = last < x ? last : x;                       // std::min(x, last)
        const Int i = __builtin_convertvector(x, Int); // floor: positions are >= 0
        const T t = x - __builtin_convertvector(i, T);
        const T o_re = w * load<T>(&s.o_re[k]);
        const T o_im = w * load<T>(&s.o_im[k]);
        const T below = splat<T>(1.0f) - t;
        store_by_band(&contributions_[4 * std::size_t{k}], o_re * below, o_im * below, o_re * t,
                      o_im * t);
        std::memcpy(&entry_[k], &i, sizeof i);
    }
    for (; k < bands_; ++k) {
        const float w = s.weight[k];
        const float x = std::min(osc_bin_[k], last_position);
        const std::uint32_t i = static_cast<std::uint32_t>(x);
        const float t = x - static_cast<float>(i);
        const float o_re = w * s.o_re[k];
        const float o_im = w * s.o_im[k];
        float* c = &contributions_[4 * std::size_t{k}];
        c[0] = o_re * (1.0f - t);
        c[1] = o_im * (1.0f - t);
        c[2] = o_re * t;
        c[3] = o_im * t;
        entry_[k] = i;
    }
}

void SparkleGenerator::prepare_contributions(const ChannelState& s) {
    if (wide_) {
        prepare_contributions_wide(s);
    } else {
        prepare_contributions_lanes<Float4>(s);
    }
}

NIVORA_WIDE void SparkleGenerator::prepare_contributions_wide(const ChannelState& s) {
#if NIVORA_HAVE_FLOAT8
    prepare_contributions_lanes<Float8>(s);
#else
    prepare_contributions_lanes<Float4>(s);
#endif
}

void SparkleGenerator::resynthesise(std::uint32_t channel, std::complex<float>* spectrum) {
    const ChannelState& s = state_[channel];
    prepare_contributions(s);
    std::fill(spectrum, spectrum + bins_, std::complex<float>{});
    if (s.sounding_count == 0) return;
    float* z = reinterpret_cast<float*>(spectrum);
    // Each band adds its two values to entries i and i + 1, in band order. Bands mostly write
    // the same or the next entry as the band before, so the two entries last written are held in
    // a register, (re, im) of entry `held` and of entry `held + 1`: through memory, every add
    // would wait for the previous band's store to be forwarded. Each entry still receives the
    // same additions in the same order, so the sums are the same floats.
    std::uint32_t held = entry_[s.sounding[0]];
    Float4 pair = load<Float4>(z + 2 * std::size_t{held});
    for (std::uint32_t j = 0; j < s.sounding_count; ++j) {
        const std::uint32_t k = s.sounding[j];
        const std::uint32_t i = entry_[k];
        if (i == held + 1) {
            // The next entry: the lower held one is done for now, the upper one moves down and
            // the one above it comes in (memory has it: only the held two can be newer).
            z[2 * std::size_t{held}] = pair[0];
            z[2 * std::size_t{held} + 1] = pair[1];
            pair = __builtin_shufflevector(pair, load<Float4>(z + 2 * std::size_t{i}), 2, 3, 6, 7);
            held = i;
        } else if (i != held) [[unlikely]] {
            // Anywhere else (a shifted sparkle): both held entries go back first.
            store(z + 2 * std::size_t{held}, pair);
            held = i;
            pair = load<Float4>(z + 2 * std::size_t{i});
        }
        pair += load<Float4>(&contributions_[4 * std::size_t{k}]);
    }
    store(z + 2 * std::size_t{held}, pair);
}

} // namespace nivora::engine
