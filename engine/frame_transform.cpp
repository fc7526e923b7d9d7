#include "engine/frame_transform.h"

#include "engine/float8.h"
#include "engine/vector_width.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace nivora::engine {

std::optional<FrameSizes> FrameTransform::sizes_for_rate(double sample_rate) {
    if (!std::isfinite(sample_rate) || !(sample_rate > 0.0)) return std::nullopt;
    const double block = std::floor(0.02 * sample_rate);
    const double hop = std::floor(0.005 * sample_rate);
    // N >= L, so a block above the FFT limit can be refused before any integer conversion.
    if (hop < 1.0 || block > static_cast<double>(kMaxFftSize)) return std::nullopt;
    FrameSizes sizes;
    sizes.block_length = static_cast<std::uint32_t>(block);
    sizes.hop = static_cast<std::uint32_t>(hop);
    sizes.fft_size = fft_size_for_block(sizes.block_length);
    if (sizes.fft_size > kMaxFftSize || !RealFft::is_supported_size(sizes.fft_size)) {
        return std::nullopt;
    }
    return sizes;
}

std::uint32_t FrameTransform::fft_size_for_block(std::uint32_t block_length) {
    const std::uint64_t half = (std::uint64_t{block_length} + 1) / 2;
    const std::uint64_t b = (half + 1) / 2;
    std::uint64_t c = 1;
    while (c < b && c < 16)
        c *= 2;
    while (8 * c < b)
        c *= 2;
    std::uint64_t q = (b + c - 1) / c;
    if (q == 7) q = 8; // 7 is not a radix the FFT supports
    const std::uint64_t n = 4 * c * q;
    return n > kMaxFftSize ? kMaxFftSize * 2 : static_cast<std::uint32_t>(n);
}

bool FrameTransform::configure(double sample_rate, std::uint32_t channels) {
    sizes_ = {};
    bins_ = 0;
    channels_ = 0;
    const std::optional<FrameSizes> sizes = sizes_for_rate(sample_rate);
    if (!sizes || channels == 0) return false;
    wide_ = wide_vectors_enabled();
    if (!fft_.configure(sizes->fft_size, wide_)) return false;
    try {
        const std::size_t length = sizes->block_length;
        const std::size_t bins = sizes->fft_size / 2;
        window_.assign(length, 0.0f);
        input_.assign(channels * length, 0.0f);
        output_.assign(channels * length, 0.0f);
        window_sum_.assign(length, 0.0f);
        steady_sum_.assign(length, 0.0f);
        spectra_.assign(channels * bins, {});
        scratch_.assign(sizes->fft_size, 0.0f);
    } catch (const std::bad_alloc&) {
        return false;
    }
    sizes_ = *sizes;
    bins_ = sizes_.fft_size / 2;
    channels_ = channels;
    build_window();
    build_steady_sums();
    reset();
    return true;
}

void FrameTransform::build_window() {
    const std::uint32_t length = sizes_.block_length;
    const std::uint32_t hop = sizes_.hop;
    const double sigma = 0.3 / std::sqrt(static_cast<double>(length) / static_cast<double>(hop));
    const double h = 0.0625 / (sigma * sigma);
    const auto gauss = [h](double x) { return std::exp(-h * x * x); };
    const double c = gauss(1.0) / (gauss(3.0) + gauss(1.0));
    const double a = 1.0 / (gauss(0.0) - 2.0 * c * gauss(2.0));
    const double g = (length % 2 == 1) ? 1.0 : 2.0;
    const double inv_length = 1.0 / static_cast<double>(length);
    for (std::uint32_t i = 0; i < length; ++i) {
        const double r = (2.0 * i + g) * inv_length - 1.0;
        window_[i] = static_cast<float>(a * (gauss(r) - c * (gauss(r + 2.0) + gauss(r - 2.0))));
    }
    // Per-phase normalisation: the squared windows overlapping any one sample sum to 1.
    for (std::uint32_t phase = 0; phase < hop; ++phase) {
        double sum = 0.0;
        for (std::uint32_t i = phase; i < length; i += hop) {
            sum += static_cast<double>(window_[i]) * static_cast<double>(window_[i]);
        }
        const double scale = 1.0 / std::sqrt(sum);
        for (std::uint32_t i = phase; i < length; i += hop) {
            window_[i] = static_cast<float>(window_[i] * scale);
        }
    }
    std::uint32_t peak = length / 2;
    for (std::uint32_t i = 0; i < length; ++i) {
        if (window_[i] > window_[peak]) peak = i;
    }
    peak_ = peak;
}

[[gnu::always_inline]] inline void FrameTransform::add_to_window_sum(float* sums,
                                                                    std::uint32_t from) const {
    const std::uint32_t length = sizes_.block_length;
    const float n = static_cast<float>(sizes_.fft_size);
    const std::uint32_t first = length - from; // samples before the ring wraps
    // Through pointers, not 32-bit indices (which may wrap), so the loops vectorise.
    const float* window = window_.data();
    float* sum = sums + from;
    for (std::size_t j = 0; j < first; ++j)
        sum[j] += n * window[j];
    sum = sums;
    window += first;
    for (std::size_t j = 0; j < length - first; ++j)
        sum[j] += n * window[j];
}

void FrameTransform::build_steady_sums() {
    // Hops run on the sums exactly as the audio path runs them (the same adds, each consumed
    // sample back at 1e-30) until every position has been consumed once; from then on each hop
    // finds the same values, which restore the sums after skipped hops bit for bit. reset()
    // rebuilds the sums afterwards.
    const std::uint32_t length = sizes_.block_length;
    const std::uint32_t hop = sizes_.hop;
    float* ring = window_sum_.data();
    std::fill(ring, ring + length, 1e-30f);
    std::uint32_t pos = 0;
    for (std::uint32_t i = 0; i <= overlap_hops(); ++i) {
        add_to_window_sum(ring, pos);
        for (std::uint32_t j = 0; j < hop; ++j) {
            ring[pos] = 1e-30f;
            if (++pos == length) pos = 0;
        }
    }
    for (std::uint32_t j = 0; j < length; ++j)
        steady_sum_[j] = ring[(pos + j) % length];
}

void FrameTransform::skip_silent_hop() {
    read_pos_ += sizes_.hop;
    if (read_pos_ >= sizes_.block_length) read_pos_ -= sizes_.block_length;
    sums_stale_ = true;
}

void FrameTransform::reset() {
    const std::uint32_t length = sizes_.block_length;
    const std::uint32_t hop = sizes_.hop;
    std::fill(input_.begin(), input_.end(), 0.0f);
    std::fill(output_.begin(), output_.end(), 0.0f);
    std::fill(spectra_.begin(), spectra_.end(), std::complex<float>{});
    std::fill(window_sum_.begin(), window_sum_.end(), 0.0f);
    write_pos_ = 0;
    read_pos_ = 0;
    sums_stale_ = false;
    if (length == 0) return;
    add_to_window_sum(window_sum_.data(), read_pos_);
    for (std::uint32_t i = length - hop; i-- > 0;)
        window_sum_[i] += window_sum_[i + hop];
    for (float& sum : window_sum_)
        sum += 1e-30f;
    advance_output(hop);
}

void FrameTransform::take_output(float* const* out, std::uint32_t m) {
    if (wide_) {
        take_output_wide(out, m);
    } else {
        take_output_run(out, m);
    }
}

NIVORA_WIDE void FrameTransform::take_output_wide(float* const* out, std::uint32_t m) {
    take_output_run(out, m);
}

[[gnu::always_inline]] inline void FrameTransform::take_output_run(float* const* out,
                                                                  std::uint32_t m) {
    const std::uint32_t length = sizes_.block_length;
    // At most two runs, split where the ring wraps, so the loops vectorise.
    std::uint32_t done = 0;
    while (done < m) {
        const std::uint32_t pos = read_pos_;
        const std::uint32_t run = std::min(m - done, length - pos);
        const float* sum = window_sum_.data() + pos;
        for (std::uint32_t c = 0; c < channels_; ++c) {
            float* ring = output_.data() + std::size_t{c} * length + pos;
            float* y = out[c] + done;
            for (std::uint32_t i = 0; i < run; ++i)
                y[i] = ring[i] / sum[i];
            std::fill(ring, ring + run, 0.0f);
        }
        std::fill(window_sum_.begin() + pos, window_sum_.begin() + pos + run, 1e-30f);
        read_pos_ = pos + run == length ? 0 : pos + run;
        done += run;
    }
}

namespace {

// Calls run(j0, j1) for consecutive ranges covering [0, length) that are split at `a` and `b`,
// so that inside one range neither a ring position nor an FFT index wraps.
template <class Run>
void for_each_run(std::uint32_t length, std::uint32_t a, std::uint32_t b, Run run) {
    const std::uint32_t lo = std::min(a, b);
    const std::uint32_t hi = std::max(a, b);
    if (lo > 0) run(0u, lo);
    if (hi > lo) run(lo, hi);
    if (length > hi) run(hi, length);
}

} // namespace

void FrameTransform::analyse(std::uint32_t channel) {
    if (wide_) {
        analyse_wide(channel);
    } else {
        analyse_frame(channel);
    }
}

void FrameTransform::synthesise(std::uint32_t channel) {
    if (wide_) {
        synthesise_wide(channel);
    } else {
        synthesise_frame(channel);
    }
}

// The sample loops compiled for AVX2, eight samples per vector: the same products and sums.
NIVORA_WIDE void FrameTransform::analyse_wide(std::uint32_t channel) {
    analyse_frame(channel);
}

NIVORA_WIDE void FrameTransform::synthesise_wide(std::uint32_t channel) {
    synthesise_frame(channel);
}

[[gnu::always_inline]] inline void FrameTransform::analyse_frame(std::uint32_t channel) {
    const std::uint32_t length = sizes_.block_length;
    const std::uint32_t n = sizes_.fft_size;
    const float* ring = input_.data() + std::size_t{channel} * length;
    float* t = scratch_.data();
    // The frame fills t[0, L - P) and t[N - P, N); only the gap between is zeroed.
    std::fill(t + (length - peak_), t + (n - peak_), 0.0f);
    // x[j] is ring[(write + j) mod L], oldest first; it goes to t[(j - P) mod N] so the window's
    // peak sample sits at index 0 and the samples before it wrap to the end.
    const std::uint32_t wrap = length - write_pos_;
    for_each_run(length, peak_, wrap, [&](std::uint32_t j0, std::uint32_t j1) {
        const float* x = ring + (j0 < wrap ? write_pos_ + j0 : j0 - wrap);
        float* y = t + (j0 >= peak_ ? j0 - peak_ : n - peak_ + j0);
        const float* w = window_.data() + j0;
        for (std::size_t i = 0; i < j1 - j0; ++i)
            y[i] = x[i] * w[i];
    });
    fft_.forward(t, spectra_.data() + std::size_t{channel} * bins_);
}

[[gnu::always_inline]] inline void FrameTransform::synthesise_frame(std::uint32_t channel) {
    const std::uint32_t length = sizes_.block_length;
    const std::uint32_t n = sizes_.fft_size;
    const float* t = scratch_.data();
    fft_.inverse(spectra_.data() + std::size_t{channel} * bins_, scratch_.data());
    if (channel == 0) {
        if (sums_stale_) {
            const std::uint32_t first = length - read_pos_;
            std::copy_n(steady_sum_.data(), first, window_sum_.data() + read_pos_);
            std::copy_n(steady_sum_.data() + first, length - first, window_sum_.data());
            sums_stale_ = false;
        }
        add_to_window_sum(window_sum_.data(), read_pos_);
    }
    // The frame's sample j, t[(j - P) mod N], lands on out_ring[(read + j) mod L].
    float* ring = output_.data() + std::size_t{channel} * length;
    const std::uint32_t wrap = length - read_pos_;
    for_each_run(length, peak_, wrap, [&](std::uint32_t j0, std::uint32_t j1) {
        float* y = ring + (j0 < wrap ? read_pos_ + j0 : j0 - wrap);
        const float* x = t + (j0 >= peak_ ? j0 - peak_ : n - peak_ + j0);
        const float* w = window_.data() + j0;
        for (std::size_t i = 0; i < j1 - j0; ++i)
            y[i] += x[i] * w[i];
    });
}

} // namespace nivora::engine
