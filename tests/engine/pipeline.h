/*
 * Builds the analysis path used in the engine tests: a two-channel frame transform, a band bank
 * sized from that transform, and a band tracker fed its spectra. Each hop pulls one hop of samples
 * per channel from a source function, analyses both channels and updates the tracker with the
 * given decay and damping. all_finite checks every tracked band array. noise and silence are
 * ready-made sources.
 */
#pragma once

#include "engine/band_bank.h"
#include "engine/band_tracker.h"
#include "engine/frame_transform.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <vector>

namespace nivora::engine::test_support {

// Frame transform, band bank and tracker wired the way the engine wires them.
struct Pipeline {
    // The steps run in this order because the bank is built from the transform's block length, FFT
    // size and hop, and the tracker is then sized to the bank.
    explicit Pipeline(double rate) : sample_rate(rate) {
        EXPECT_TRUE(transform.configure(rate, 2));
        bank.build(rate, transform.block_length(), transform.fft_size(), transform.hop());
        tracker.configure(2, bank.size());
        buffer.resize(transform.hop());
    }

    // One hop: H new samples per channel from `source(channel, sample index)`, then analysis and
    // tracking.
    void hop(const std::function<float(int, long)>& source, double decay, double damping) {
        const std::uint32_t h = transform.hop();
        // Both channels are written before advance_input, so they share a single time base.
        for (int c = 0; c < 2; ++c) {
            for (std::uint32_t i = 0; i < h; ++i)
                buffer[i] = source(c, time + i);
            transform.write_input(c, buffer.data(), h);
        }
        transform.advance_input(h);
        time += h;
        for (std::uint32_t c = 0; c < 2; ++c)
            transform.analyse(c);
        // The tracker takes one spectrum pointer per channel, in channel order.
        const std::complex<float>* spectra[2] = {transform.spectrum(0).data(),
                                                 transform.spectrum(1).data()};
        tracker.track(bank, spectra, decay, damping);
    }

    void hops(int count, const std::function<float(int, long)>& source, double decay = 1.0,
              double damping = 0.0) {
        for (int i = 0; i < count; ++i)
            hop(source, decay, damping);
    }

    bool all_finite() const {
        for (std::uint32_t k = 0; k < tracker.bands(); ++k) {
            if (!std::isfinite(tracker.energy()[k]) || !std::isfinite(tracker.estimate_re()[k]) ||
                !std::isfinite(tracker.estimate_im()[k]) || !std::isfinite(tracker.target()[k])) {
                return false;
            }
        }
        return true;
    }

    double sample_rate;
    FrameTransform transform;
    BandBank bank;
    BandTracker tracker;
    std::vector<float> buffer;
    // Counts the samples fed per channel since construction; each hop adds the hop length.
    long time = 0;
};

inline std::function<float(int, long)> noise(unsigned seed, float level = 0.5f) {
    // The generator sits behind a shared_ptr, so copies of the returned function draw from a
    // single shared stream and go on advancing it.
    auto rng = std::make_shared<std::mt19937>(seed);
    return [rng, level](int, long) {
        // Channel and index are ignored, so each call takes the next draw; the two channels
        // therefore get different, interleaved values in the range ±level.
        return level * (std::uniform_real_distribution<float>(-1.0f, 1.0f)(*rng));
    };
}

inline float silence(int, long) {
    return 0.0f;
}

} // namespace nivora::engine::test_support
