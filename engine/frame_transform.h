#pragma once

#include "engine/aligned_vector.h"

#include "engine/fft/real_fft.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

namespace nivora::engine {

// Sizes of the frame transform for one sample rate.
struct FrameSizes {
    std::uint32_t block_length = 0; // L = floor(0.02 sr): samples per analysed frame
    std::uint32_t hop = 0;          // H = floor(0.005 sr): samples between frames
    std::uint32_t fft_size = 0;     // N >= L, of the form 2^a, 3*2^a or 5*2^a
};

// Cuts the input into windowed frames of L samples every H samples, transforms them with a real
// FFT of size N, and joins the resynthesised spectra by window-weighted overlap-add.
//
// The window is an approximate confined Gaussian, normalised so that for every phase the squares
// of the windows overlapping there sum to 1. Frames are rotated so that the window's peak sample
// sits at FFT index 0: a steady sinusoid then advances its phase by exactly 2π f H / sr per frame.
// Each output sample is out_ring / window_sum, the average of the frames covering it weighted by
// their synthesis window, so successive frames cross-fade.
//
// Spectra use the packed layout of RealFft: entry 0 carries DC (real) and Nyquist (imaginary).
//
// configure() allocates; everything else is allocation-free and meant for the audio thread.
class FrameTransform {
  public:
    static constexpr std::uint32_t kMaxFftSize = 1u << 20;

    // Sizes for a sample rate; nothing when the rate is not finite and positive, the hop would be
    // 0 (rates below 200 Hz) or the FFT would exceed kMaxFftSize.
    static std::optional<FrameSizes> sizes_for_rate(double sample_rate);
    // The FFT size for a block length: the smallest of a few candidates 4*c*q >= L.
    static std::uint32_t fft_size_for_block(std::uint32_t block_length);

    // [main thread, at configure] Builds window, rings and FFT tables for `channels` input and
    // output channels, then resets. False when the rate is refused or a buffer cannot be
    // allocated; the transform is then unusable until the next successful configure.
    bool configure(double sample_rate, std::uint32_t channels);

    // [audio thread] Zeroes rings and spectra and pre-fills the window sums as if frames had
    // been added at every earlier hop, so the first frames come in at their steady weight.
    void reset();

    // [audio thread] Copies m <= L samples of one channel at the shared write position.
    // Non-finite samples enter as 0 so one bad sample cannot poison every later frame.
    void write_input(std::uint32_t channel, const float* samples, std::uint32_t m);
    // [audio thread] write_input for one finite sample.
    void write_input_sample(std::uint32_t channel, float sample) {
        input_[std::size_t{channel} * sizes_.block_length + write_pos_] = sample;
    }
    // [audio thread] Moves the shared write position on after all channels wrote m samples.
    void advance_input(std::uint32_t m);
    // [audio thread] The next m <= L output samples of one channel, without consuming them.
    void read_output(std::uint32_t channel, float* samples, std::uint32_t m) const;
    // [audio thread] Consumes m <= L output samples of every channel.
    void advance_output(std::uint32_t m);
    // [audio thread] read_output into out[c] for every channel, then advance_output, for m <= L.
    void take_output(float* const* out, std::uint32_t m);

    // [audio thread] Windowed frame of the last L input samples -> spectrum(channel).
    void analyse(std::uint32_t channel);
    // [audio thread] spectrum(channel) -> windowed frame added to the output ring at the read
    // position. Channel 0 also adds the frame's window to the shared window sums, so channel 0
    // must be synthesised once per hop.
    void synthesise(std::uint32_t channel);

    // [audio thread] A hop whose frames would all be silent, while the output ring holds nothing
    // but zeros: only the read position moves on by H. The window sums are left as they are and
    // take the values that uninterrupted hops would have given them at the next synthesise, so
    // call this only after at least overlap_hops() hops since the last reset, and take no output
    // before the next synthesise (it is all zeros anyway).
    void skip_silent_hop();
    // Frames that overlap any one output sample: ceil(L / H).
    std::uint32_t overlap_hops() const { return (sizes_.block_length + sizes_.hop - 1) / sizes_.hop; }

    std::span<std::complex<float>> spectrum(std::uint32_t channel) {
        return {spectra_.data() + std::size_t{channel} * bins_, bins_};
    }
    std::span<const std::complex<float>> spectrum(std::uint32_t channel) const {
        return {spectra_.data() + std::size_t{channel} * bins_, bins_};
    }

    std::uint32_t block_length() const { return sizes_.block_length; }
    std::uint32_t hop() const { return sizes_.hop; }
    std::uint32_t fft_size() const { return sizes_.fft_size; }
    std::uint32_t bins() const { return bins_; }
    std::uint32_t peak_index() const { return peak_; }
    std::uint32_t channels() const { return channels_; }
    std::span<const float> window() const { return window_; }

  private:
    void build_window();
    void analyse_frame(std::uint32_t channel);
    void synthesise_frame(std::uint32_t channel);
    void analyse_wide(std::uint32_t channel);
    void take_output_run(float* const* out, std::uint32_t m);
    void take_output_wide(float* const* out, std::uint32_t m);
    void synthesise_wide(std::uint32_t channel);
    // The frame's window, times N, added to `sums` from ring position `from` on.
    void add_to_window_sum(float* sums, std::uint32_t from) const;
    // The window sums as uninterrupted hops leave them at a hop, from the read position on.
    void build_steady_sums();

    FrameSizes sizes_;
    std::uint32_t bins_ = 0;
    std::uint32_t channels_ = 0;
    std::uint32_t peak_ = 0;
    std::uint32_t write_pos_ = 0; // shared by the input rings
    std::uint32_t read_pos_ = 0;  // shared by the output rings and the window sums
    RealFft fft_;
    AlignedVector<float> window_;                // L
    AlignedVector<float> input_;                 // channels x L
    AlignedVector<float> output_;                // channels x L
    AlignedVector<float> window_sum_;            // L
    AlignedVector<float> steady_sum_;            // L, from the read position at a hop
    bool sums_stale_ = false;                    // hops were skipped since the last synthesise
    bool wide_ = false;                          // sample loops eight wide (chosen at configure)
    AlignedVector<std::complex<float>> spectra_; // channels x B
    AlignedVector<float> scratch_;               // N
};

namespace frame_detail {

// dst[i] = src[i], or 0 where src[i] is not finite. A bit test, so the loop vectorises.
inline void copy_finite(float* dst, const float* src, std::uint32_t m) {
    for (std::uint32_t i = 0; i < m; ++i) {
        std::uint32_t bits;
        std::memcpy(&bits, src + i, sizeof bits);
        dst[i] = (bits & 0x7f800000u) != 0x7f800000u ? src[i] : 0.0f;
    }
}

} // namespace frame_detail

inline void FrameTransform::write_input(std::uint32_t channel, const float* samples,
                                        std::uint32_t m) {
    const std::uint32_t length = sizes_.block_length;
    float* ring = input_.data() + std::size_t{channel} * length;
    const std::uint32_t first = std::min(m, length - write_pos_);
    frame_detail::copy_finite(ring + write_pos_, samples, first);
    frame_detail::copy_finite(ring, samples + first, m - first);
}

inline void FrameTransform::advance_input(std::uint32_t m) {
    write_pos_ += m;
    if (write_pos_ >= sizes_.block_length) write_pos_ -= sizes_.block_length;
}

inline void FrameTransform::read_output(std::uint32_t channel, float* samples,
                                        std::uint32_t m) const {
    const std::uint32_t length = sizes_.block_length;
    const float* ring = output_.data() + std::size_t{channel} * length;
    std::uint32_t pos = read_pos_;
    for (std::uint32_t i = 0; i < m; ++i) {
        samples[i] = ring[pos] / window_sum_[pos];
        if (++pos == length) pos = 0;
    }
}

inline void FrameTransform::advance_output(std::uint32_t m) {
    const std::uint32_t length = sizes_.block_length;
    std::uint32_t pos = read_pos_;
    for (std::uint32_t i = 0; i < m; ++i) {
        for (std::uint32_t c = 0; c < channels_; ++c)
            output_[std::size_t{c} * length + pos] = 0.0f;
        window_sum_[pos] = 1e-30f;
        if (++pos == length) pos = 0;
    }
    read_pos_ = pos;
}

} // namespace nivora::engine
