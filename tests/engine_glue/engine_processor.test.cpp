/*
 * Tests the layer that turns per-frame stereo samples, parameter samples and change sets into
 * calls on the engine, mixes dry and wet output, and hands spectrum frames to a sink. TestFlags
 * scripts the per-frame reset request and editor state, and TestSink lends a fixed pool of
 * spectrum frames and records what happens to them. Each processor is built with
 * `EngineProcessor::create` and a fixed seed, then driven either frame by frame with
 * `process_frame` or in stretches with `process_run`. The tests cover mixing, when parameter
 * changes take effect, cleaning of non-finite input, resets, spectrum delivery, bit-for-bit
 * agreement of the two paths, creation errors and allocation-free processing.
 */
#include "product/engine/engine_processor.h"

#include "allocation_counter.h"
#include "product/engine/engine_param_mapping.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <span>
#include <vector>

using namespace nivora::product;
using nivora::Result;

namespace {

constexpr double rate = 48000.0;
// Every processor here shares this seed. Tests that compare a reference processor with a second
// one assert exact equality, so they depend on equal seeds giving equal output.
constexpr std::uint32_t seed = 99;

// A reset request set by a test is reported once and then cleared. Every call is counted, so a
// test can check that the processor asks on every frame.
struct TestFlags final : FrameFlags {
    bool take_reset_request() override {
        ++reset_takes;
        // Read before clearing: the first call after `reset` is set returns true, and later calls
        // return false.
        const bool was = reset;
        reset = false;
        return was;
    }
    bool editor_open() const override { return open; }

    bool reset = false;
    bool open = false;
    // Counts calls to take_reset_request, whatever they return.
    int reset_takes = 0;
};

// A pool of frames sized at construction; counts what the frame step does with them.
struct TestSink final : SpectrumFrameSink {
    // Every frame is sized before any pointer is taken. The pool is never grown afterwards,
    // because reallocating the vector would invalidate the pointers held in `free` and `sent`.
    TestSink(std::size_t frames, std::uint32_t band_count) : pool(frames) {
        for (SpectrumFrame& frame : pool)
            frame.resize_for(band_count);
        for (SpectrumFrame& frame : pool)
            free.push_back(&frame);
    }
    SpectrumFrame* take_free_frame() override {
        // Failed requests are counted too, so a test can see that the processor asked even when it
        // got nullptr.
        ++takes;
        // An empty free list yields nullptr; the tests show that the spectrum is then dropped.
        if (free.empty()) return nullptr;
        SpectrumFrame* frame = free.back();
        free.pop_back();
        return frame;
    }
    // Only records the frame. The tests move sent frames back to `free` themselves, standing in
    // for the consumer.
    void send_frame(SpectrumFrame* frame) override { sent.push_back(frame); }
    // Receives frames the processor took but did not send, such as a frame sized for the wrong
    // band count.
    void return_frame(SpectrumFrame* frame) override {
        ++returns;
        free.push_back(frame);
    }

    std::vector<SpectrumFrame> pool;
    std::vector<SpectrumFrame*> free;
    std::vector<SpectrumFrame*> sent;
    int takes = 0;
    int returns = 0;
};

// Starts from the default samples and overwrites only `.value` of the listed slots; modulation
// keeps its default. For example, `{{param_slot::mix, 0.0}}` gives the defaults with Mix at 0.
ParamSamples params_with(std::initializer_list<std::pair<std::size_t, double>> values) {
    ParamSamples params = default_param_samples();
    for (const auto& [slot, value] : values)
        params[slot].value = value;
    return params;
}

// Passes 1 as the second create argument. The process_run tests pass at least their longest
// stretch length there instead.
EngineProcessor make_processor(const ParamSamples& initial) {
    Result<EngineProcessor, EngineError> made = EngineProcessor::create(rate, 1, initial, seed);
    EXPECT_TRUE(made.ok());
    return std::move(made.value());
}

// Uniform noise in [-0.5, 0.5) from a seeded mt19937. A given seed always gives the same vector,
// so tests can rebuild the exact input that `run` used.
std::vector<float> noise(std::size_t n, unsigned noise_seed) {
    std::mt19937 rng(noise_seed);
    std::uniform_real_distribution<float> d(-0.5f, 0.5f);
    std::vector<float> v(n);
    for (float& x : v)
        x = d(rng);
    return v;
}

// Stereo output of a run: left and right per frame.
struct StereoOut {
    std::vector<float> left, right;
};

// Runs `frames` frames of stereo noise; `params_at(i, params, changed)` may change the
// parameters before frame i.
template <class ParamsAt>
StereoOut run(EngineProcessor& processor, ParamSamples params, std::size_t frames,
              ParamsAt params_at, FrameFlags& flags, SpectrumFrameSink* sink = nullptr) {
    // Seeds 1 and 2 are fixed, so tests that check output against input rebuild these same two
    // vectors.
    const std::vector<float> in_l = noise(frames, 1), in_r = noise(frames, 2);
    StereoOut out{std::vector<float>(frames), std::vector<float>(frames)};
    std::vector<std::uint32_t> changed;
    for (std::size_t i = 0; i < frames; ++i) {
        // `changed` is cleared every frame, so an id counts only on the frame where `params_at`
        // pushes it. `params` is a by-value copy that `params_at` edits in place, so value changes
        // persist.
        changed.clear();
        params_at(i, params, changed);
        const float in[2] = {in_l[i], in_r[i]};
        float frame_out[2] = {0.0f, 0.0f};
        const auto done = processor.process_frame(in, frame_out, params, changed, flags, sink);
        EXPECT_TRUE(done.ok());
        out.left[i] = frame_out[0];
        out.right[i] = frame_out[1];
    }
    return out;
}

// A `params_at` that never changes anything.
const auto unchanged = [](std::size_t, ParamSamples&, std::vector<std::uint32_t>&) {};

} // namespace

// At Mix 0 the output must equal the input bit for bit, even with Wet Gain at 7 and Width at 0.3.
// The wet path adds exactly nothing, not merely very little.
TEST(EngineProcessor, MixZeroCopiesTheInputExactly) {
    const ParamSamples params = params_with(
        {{param_slot::mix, 0.0}, {param_slot::wet_gain, 7.0}, {param_slot::width, 0.3}});
    EngineProcessor processor = make_processor(params);
    TestFlags flags;
    const std::size_t frames = 4800;
    const StereoOut out = run(processor, params, frames, unchanged, flags);
    // Same seeds as inside `run`, so this is the exact input it processed.
    const std::vector<float> in_l = noise(frames, 1), in_r = noise(frames, 2);
    for (std::size_t i = 0; i < frames; ++i) {
        ASSERT_EQ(out.left[i], in_l[i]) << i;
        ASSERT_EQ(out.right[i], in_r[i]) << i;
    }
}

TEST(EngineProcessor, MonoInputLeavesTheRightOutputSilentAtMixZero) {
    const ParamSamples params = params_with({{param_slot::mix, 0.0}});
    EngineProcessor processor = make_processor(params);
    TestFlags flags;
    const std::vector<float> in = noise(2400, 3);
    // One input channel per frame. The right output is still written, and it is written as exact
    // zero.
    for (std::size_t i = 0; i < in.size(); ++i) {
        // The -1 prefill shows which output slots the processor writes.
        float out[2] = {-1.0f, -1.0f};
        ASSERT_TRUE(
            processor.process_frame(std::span(&in[i], 1), out, params, {}, flags, nullptr).ok());
        ASSERT_EQ(out[0], in[i]) << i;
        ASSERT_EQ(out[1], 0.0f) << i;
    }
    // One output slot: only channel 0 is written.
    float one[2] = {-1.0f, -1.0f};
    ASSERT_TRUE(
        processor.process_frame(std::span(&in[0], 1), std::span(one, 1), params, {}, flags, nullptr)
            .ok());
    EXPECT_EQ(one[0], in[0]);
    // With a one-slot output span the second element keeps its prefill.
    EXPECT_EQ(one[1], -1.0f);
}

TEST(EngineProcessor, EngineStartsAtThePluginValuesWithoutARamp) {
    // At Mix 1 only the wet signal sounds, and it is silent until the first hop. A ramp from the
    // engine's default mix of 0.5 would let the dry input through in the meantime.
    const ParamSamples params = params_with({{param_slot::mix, 1.0}});
    EngineProcessor processor = make_processor(params);
    TestFlags flags;
    // The hop is read from the engine's transform rather than assumed.
    const std::uint32_t hop = processor.handle().engine().transform().hop();
    const StereoOut out = run(processor, params, hop, unchanged, flags);
    // Exact zeros are required, so even a tiny dry leak in the first hop fails the test.
    for (std::uint32_t i = 0; i < hop; ++i) {
        ASSERT_EQ(out.left[i], 0.0f) << i;
        ASSERT_EQ(out.right[i], 0.0f) << i;
    }
}

TEST(EngineProcessor, WetGainIsTakenFromTheInitialValuesAndCachedUntilItChanges) {
    const ParamSamples unity = params_with({{param_slot::mix, 1.0}});
    ParamSamples quiet = unity;
    quiet[param_slot::wet_gain].value = -12.0;
    EngineProcessor reference = make_processor(unity);
    EngineProcessor processor = make_processor(quiet);
    // -12 dB as a factor is 10^(-12/20), about 0.2512.
    EXPECT_NEAR(processor.wet_gain(), std::pow(10.0, -12.0 / 20.0), 1e-7);

    // A Wet Gain value that arrives without its id in the change set is not picked up; the same
    // value with its id is, at that very frame.
    const std::size_t switch_at = 7000;
    TestFlags flags;
    const StereoOut expected = run(reference, unity, 9600, unchanged, flags);
    const StereoOut out = run(
        processor, quiet, 9600,
        [&](std::size_t i, ParamSamples& p, std::vector<std::uint32_t>& changed) {
            // From frame 5000 the value is 0 dB, but only the Mix id is reported. The cached gain
            // must stay at -12 dB.
            if (i == 5000) {
                p[param_slot::wet_gain].value = 0.0;
                changed.push_back(param_id::mix);
            }
            // The value has held 0 dB since frame 5000; at frame 7000 only the Wet Gain id is new,
            // and it makes the gain switch on that frame.
            if (i == switch_at) changed.push_back(param_id::wet_gain);
        },
        flags);
    const double g = std::pow(10.0, -12.0 / 20.0);
    int sounding = 0;
    for (std::size_t i = 0; i < expected.left.size(); ++i) {
        // The reference runs at unity, so its output is the wet signal. The processor's output is
        // that signal times g before frame 7000 and times 1 from then on.
        const double gain = i < switch_at ? g : 1.0;
        // The tolerance is relative to the sample, so exact zeros must stay exact.
        ASSERT_NEAR(out.left[i], expected.left[i] * gain, 1e-6 * std::abs(expected.left[i])) << i;
        ASSERT_NEAR(out.right[i], expected.right[i] * gain, 1e-6 * std::abs(expected.right[i]))
            << i;
        if (expected.left[i] != 0.0f) ++sounding;
    }
    // Guards against a vacuous pass in which the wet signal was silent and every comparison was
    // zero against zero.
    EXPECT_GT(sounding, 4000);
}

TEST(EngineProcessor, MixWidthAndWetGainTakeEffectAtTheNextFrame) {
    // Wet only, full width, unity gain: the output is the engine's own stereo signal.
    const ParamSamples wet = params_with({{param_slot::mix, 1.0}});
    EngineProcessor reference = make_processor(wet);
    EngineProcessor processor = make_processor(wet);
    TestFlags flags;
    // 3001 is not a multiple of the hop read at run time in other tests, so the change lands on an
    // ordinary frame.
    const std::size_t frames = 4800, change_at = 3001;
    const StereoOut engine = run(reference, wet, frames, unchanged, flags);
    const StereoOut out = run(
        processor, wet, frames,
        [&](std::size_t i, ParamSamples& p, std::vector<std::uint32_t>& changed) {
            if (i != change_at) return;
            p[param_slot::mix].value = 0.25;
            p[param_slot::width].value = 0.5;
            p[param_slot::wet_gain].value = 6.0;
            changed = {param_id::mix, param_id::wet_gain, param_id::width};
        },
        flags);
    const std::vector<float> in_l = noise(frames, 1), in_r = noise(frames, 2);
    const double g = std::pow(10.0, 6.0 / 20.0);
    for (std::size_t i = 0; i < frames; ++i) {
        if (i < change_at) {
            // Before the change the output equals the engine's own output exactly.
            ASSERT_EQ(out.left[i], engine.left[i]) << i;
            continue;
        }
        // Width scales only the side: mid = (L+R)/2 and side = (L-R)/2 * 0.5. The expected output
        // is (mid ± side) * mix * gain + dry * (1 - mix). At Mix 0.25 and 6 dB (about 1.995) the
        // wet weight is about 0.499 and the dry weight 0.75.
        const double mid = (double(engine.left[i]) + engine.right[i]) * 0.5;
        const double side = (double(engine.left[i]) - engine.right[i]) * 0.5 * 0.5;
        ASSERT_NEAR(out.left[i], (mid + side) * 0.25 * g + in_l[i] * 0.75, 1e-5) << i;
        ASSERT_NEAR(out.right[i], (mid - side) * 0.25 * g + in_r[i] * 0.75, 1e-5) << i;
    }
}

TEST(EngineProcessor, EngineSideChangesReachTheEngine) {
    const ParamSamples params = default_param_samples();
    EngineProcessor processor = make_processor(params);
    TestFlags flags;
    // A reference into the processor's engine, so the values read after `run` reflect its changes.
    const auto& smoother = processor.handle().engine().smoother();
    using nivora::engine::ParamSmoother;
    EXPECT_EQ(smoother.target(ParamSmoother::Mix), 1.0);
    // With the default plugin values the engine's Mix target is 1.0 and its current value already
    // equals it: creation applies the values without a ramp.
    EXPECT_EQ(smoother.current(ParamSmoother::Mix), 1.0); // started there, no ramp
    EXPECT_EQ(smoother.target(ParamSmoother::Decay), 3.0);

    // Two frames: the change arrives on frame 1 and is checked after it.
    run(
        processor, params, 2,
        [](std::size_t i, ParamSamples& p, std::vector<std::uint32_t>& changed) {
            if (i != 1) return;
            p[param_slot::length].value = 1.0;
            // Only Low Cut's modulation changes, not its value, and with its id reported it still
            // reaches the engine.
            p[param_slot::low_cut].modulation = 0.5;
            changed = {param_id::length, param_id::low_cut};
        },
        flags);
    EXPECT_EQ(smoother.target(ParamSmoother::Decay), 0.0);
    EXPECT_NEAR(processor.handle().engine().low_cut_hz(), 632.456, 1e-3);
}

TEST(EngineProcessor, NonFiniteInputIsSilence) {
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(),
                         std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity()};
    std::vector<float> in = noise(48000, 4);
    for (std::size_t i = 0; i < std::size(bad); ++i)
        in[1000 + 500 * i] = bad[i];
    in[3000] = 3e38f; // finite, but its energy overflows inside the engine
    for (const double mix : {0.0, 0.5}) {
        const ParamSamples params = params_with({{param_slot::mix, mix}});
        EngineProcessor processor = make_processor(params);
        TestFlags flags;
        double late_energy = 0.0;
        for (std::size_t i = 0; i < in.size(); ++i) {
            const float frame[2] = {in[i], in[i]};
            float out[2];
            ASSERT_TRUE(processor.process_frame(frame, out, params, {}, flags, nullptr).ok());
            ASSERT_TRUE(std::isfinite(out[0]) && std::isfinite(out[1])) << mix << " " << i;
            if (mix == 0.0) {
                // At Mix 0 finite samples pass through exactly and non-finite ones become 0.
                ASSERT_EQ(out[0], std::isfinite(in[i]) ? in[i] : 0.0f) << i;
            }
            // Energy after frame 40000, about 0.77 s past the last bad sample at 3000, shows the
            // processor recovered.
            if (i > 40000) late_energy += double(out[0]) * out[0];
        }
        EXPECT_GT(late_energy, 0.0) << mix; // still sounding, not stuck at NaN or zero
    }
}

TEST(EngineProcessor, ResetRequestIsTakenEveryFrameAndSilencesTheTail) {
    const ParamSamples params = params_with({{param_slot::mix, 1.0}});
    TestFlags flags;
    // One flags object serves both passes; `reset_takes` is zeroed before each measured stretch.
    for (const bool request : {false, true}) {
        EngineProcessor processor = make_processor(params);
        // Half a second of noise builds a wet tail for the silent stretch to reveal.
        run(processor, params, 24000, unchanged, flags);
        flags.reset = request;
        flags.reset_takes = 0;
        const float silence[2] = {0.0f, 0.0f};
        double tail = 0.0;
        for (int i = 0; i < 4800; ++i) {
            float out[2];
            ASSERT_TRUE(processor.process_frame(silence, out, params, {}, flags, nullptr).ok());
            tail += std::abs(out[0]) + std::abs(out[1]);
        }
        // Exactly one take per frame, whether or not a reset is pending.
        EXPECT_EQ(flags.reset_takes, 4800);
        EXPECT_FALSE(flags.reset);
        if (request) {
            // The sum is exactly zero, first frame included, so the reset takes effect before that
            // frame's output is produced.
            EXPECT_EQ(tail, 0.0);
        } else {
            EXPECT_GT(tail, 0.0);
        }
    }
}

TEST(EngineProcessor, SpectrumGoesToTheSinkOncePerHopWhileTheEditorIsOpen) {
    const ParamSamples params = default_param_samples();
    EngineProcessor processor = make_processor(params);
    const std::uint32_t hop = processor.handle().engine().transform().hop();
    TestSink sink(4, processor.band_count());
    TestFlags flags;

    // Closed: the sink is never asked.
    run(processor, params, 10 * hop, unchanged, flags, &sink);
    EXPECT_EQ(sink.takes, 0);

    // Open: one frame per hop; the sink's frames recycle as the main thread would.
    flags.open = true;
    int sent = 0;
    for (int h = 0; h < 10; ++h) {
        run(processor, params, hop, unchanged, flags, &sink);
        // Each hop of frames yields exactly one sent frame.
        ASSERT_EQ(sink.sent.size(), 1u) << h;
        const SpectrumFrame& frame = *sink.sent.front();
        EXPECT_TRUE(frame.sized_for(processor.band_count()));
        EXPECT_GT(frame.hz.back(), frame.hz.front());
        // Sent frames go back to `free`, as a consumer would return them.
        sink.free.push_back(sink.sent.front());
        sink.sent.clear();
        ++sent;
    }
    // One take per hop with the editor open, and no frame sent back unused.
    EXPECT_EQ(sink.takes, sent);
    EXPECT_EQ(sink.returns, 0);

    // No free frame: the spectrum is dropped, and frames flow again once one is free.
    sink.free.clear();
    run(processor, params, 3 * hop, unchanged, flags, &sink);
    EXPECT_EQ(sink.takes, sent + 3);
    EXPECT_TRUE(sink.sent.empty());
    // One frame freed: the next hop sends again.
    sink.free.push_back(&sink.pool[0]);
    run(processor, params, hop, unchanged, flags, &sink);
    EXPECT_EQ(sink.sent.size(), 1u);

    // A frame that does not fit goes back unfilled.
    sink.sent.clear();
    // Resizing an element does not move the pool vector, so `&pool[1]` stays valid. This frame now
    // fits 3 bands, not `band_count()`, so it is taken, handed back through return_frame, and not
    // sent.
    sink.pool[1].resize_for(3);
    sink.free = {&sink.pool[1]};
    run(processor, params, hop, unchanged, flags, &sink);
    EXPECT_TRUE(sink.sent.empty());
    EXPECT_EQ(sink.returns, 1);
}

TEST(EngineProcessor, RunsWithoutOutputsAndStillProducesSpectra) {
    const ParamSamples params = default_param_samples();
    EngineProcessor processor = make_processor(params);
    const std::uint32_t hop = processor.handle().engine().transform().hop();
    TestSink sink(1, processor.band_count());
    TestFlags flags;
    flags.open = true;
    const float in[2] = {0.25f, -0.25f};
    for (std::uint32_t i = 0; i < hop; ++i) {
        // An empty output span: no samples are written, but the engine still runs and a hop still
        // yields a spectrum.
        ASSERT_TRUE(processor.process_frame(in, {}, params, {}, flags, &sink).ok());
    }
    EXPECT_EQ(sink.sent.size(), 1u);
}

// The stretch path must be a pure speed-up of the frame step: same samples, same spectra, for
// stretch lengths around the hop and the internal stretch size, with parameter changes, a reset,
// the editor opening and closing, non-finite input, mono input, missing buffers and in-place use.
TEST(EngineProcessor, RunGivesExactlyWhatTheFrameStepGives) {
    // `in_place` makes the run path read from and write to the same buffers; `no_right_in` passes
    // a null right input; `no_left_out` passes a null left output.
    struct Case {
        std::uint32_t in_channels, out_channels;
        bool in_place, no_right_in, no_left_out;
    };
    // Six layouts, including mono input, one output channel and no input channel.
    for (const Case& c : {Case{2, 2, false, false, false}, Case{2, 2, true, false, false},
                          Case{1, 2, false, false, false}, Case{2, 1, true, false, false},
                          Case{2, 2, false, true, true}, Case{0, 2, false, false, false}}) {
        SCOPED_TRACE(testing::Message() << c.in_channels << " in, " << c.out_channels << " out"
                                        << (c.in_place ? ", in place" : ""));
        ParamSamples params = params_with({{param_slot::mix, 0.7}, {param_slot::width, 0.6}});
        // 1024 is at least the longest stretch below (1000).
        auto made_frames = EngineProcessor::create(rate, 1024, params, seed);
        auto made_runs = EngineProcessor::create(rate, 1024, params, seed);
        ASSERT_TRUE(made_frames.ok() && made_runs.ok());
        EngineProcessor& frames = made_frames.value();
        EngineProcessor& runs = made_runs.value();
        TestSink frame_sink(4, frames.band_count()), run_sink(4, runs.band_count());
        TestFlags frame_flags, run_flags;

        // The stretches sum to 3335 samples, and two passes make `total` 6670.
        const std::uint32_t lengths[] = {1, 7, 239, 240, 241, 256, 257, 600, 1000, 13, 480, 1};
        std::size_t total = 0;
        for (std::uint32_t n : lengths)
            total += 2 * n;
        std::vector<float> in_l = noise(total, 6), in_r = noise(total, 7);
        // Both non-finite samples fall in the first pass.
        in_l[500] = std::numeric_limits<float>::quiet_NaN();
        in_r[777] = -std::numeric_limits<float>::infinity();
        // What the run path's output buffers hold before and, channel by channel, after.
        std::vector<float> got_l(total, -2.0f), got_r(total, -2.0f);
        // In place, the got buffers start as input copies. Earlier stretches write only below
        // `at`, so the samples still to be read keep their input values.
        if (c.in_place) {
            got_l = in_l;
            got_r = in_r;
        }
        // Expected buffers start equal to the got buffers, so channels that are never written are
        // compared with their untouched contents.
        std::vector<float> expect_l = got_l, expect_r = got_r;
        // Left is written only with at least one output channel and a left buffer; right needs two
        // output channels.
        const bool writes_left = c.out_channels > 0 && !c.no_left_out;
        const bool writes_right = c.out_channels > 1;

        std::size_t at = 0;
        for (int pass = 0; pass < 2; ++pass) {
            for (std::size_t r = 0; r < std::size(lengths); ++r) {
                const std::uint32_t n = lengths[r];
                std::vector<std::uint32_t> changed;
                // Parameters change at r = 1, 4, 7 and 10. At r = 4, for example, Wet Gain is -12
                // dB, Density 0.5 and Mix 0.44.
                if (r % 3 == 1) {
                    params[param_slot::wet_gain].value = -3.0 * double(r);
                    params[param_slot::density].value = 0.3 + 0.05 * double(r);
                    params[param_slot::shimmer].value = 0.5;
                    params[param_slot::mix].value = 0.2 + 0.06 * double(r);
                    changed = {param_id::wet_gain, param_id::density, param_id::shimmer,
                               param_id::mix};
                }
                // The editor is closed whenever (r + pass) % 4 == 0, so it opens and closes
                // several times in each pass.
                frame_flags.open = run_flags.open = (r + pass) % 4 != 0;
                // A single reset, at r = 8 in the second pass.
                frame_flags.reset = run_flags.reset = r == 8 && pass == 1;

                for (std::uint32_t i = 0; i < n; ++i) {
                    // Where the run path gets a null right buffer, the frame path gets 0. Equality
                    // below requires the run path to treat the missing buffer as silence.
                    const float in[2] = {in_l[at + i], c.no_right_in ? 0.0f : in_r[at + i]};
                    float out[2] = {-2.0f, -2.0f};
                    // The change set goes only with the stretch's first frame, matching
                    // process_run, which receives it once per stretch.
                    ASSERT_TRUE(frames
                                    .process_frame(std::span(in, c.in_channels),
                                                   std::span(out, c.out_channels), params,
                                                   i == 0 ? std::span<const std::uint32_t>(changed)
                                                          : std::span<const std::uint32_t>(),
                                                   frame_flags, &frame_sink)
                                    .ok());
                    // Expectations are recorded only for channels the run path would write.
                    if (writes_left) expect_l[at + i] = out[0];
                    if (writes_right) expect_r[at + i] = out[1];
                }

                const float* in_bufs[2] = {c.in_place ? got_l.data() : in_l.data(),
                                           c.no_right_in ? nullptr
                                           : c.in_place  ? got_r.data()
                                                         : in_r.data()};
                float* out_bufs[2] = {c.no_left_out ? nullptr : got_l.data(), got_r.data()};
                // `at` is passed together with the base pointers; the results require the run path
                // to read and write samples at..at+n-1.
                ASSERT_TRUE(runs.process_run(in_bufs, c.in_channels, out_bufs, c.out_channels,
                                             static_cast<std::uint32_t>(at), n, params, changed,
                                             run_flags, &run_sink)
                                .ok());
                // The run path takes the reset request too.
                EXPECT_FALSE(run_flags.reset);

                // Both hand out the same spectra in the same order.
                ASSERT_EQ(frame_sink.sent.size(), run_sink.sent.size()) << r;
                for (std::size_t f = 0; f < frame_sink.sent.size(); ++f) {
                    const SpectrumFrame& a = *frame_sink.sent[f];
                    const SpectrumFrame& b = *run_sink.sent[f];
                    ASSERT_TRUE(a.target == b.target && a.left == b.left && a.right == b.right &&
                                a.shimmer == b.shimmer && a.hz == b.hz)
                        << r << " " << f;
                }
                // After every stretch both sinks recycle all sent frames, so their free lists stay
                // alike.
                for (TestSink* sink : {&frame_sink, &run_sink}) {
                    sink->free.insert(sink->free.end(), sink->sent.begin(), sink->sent.end());
                    sink->sent.clear();
                }
                at += n;
            }
        }
        // Comparing bits tells -0 from +0 and separates NaN encodings, which float `==` would not.
        for (std::size_t i = 0; i < total; ++i) {
            ASSERT_EQ(std::bit_cast<std::uint32_t>(got_l[i]), std::bit_cast<std::uint32_t>(expect_l[i])) << i;
            ASSERT_EQ(std::bit_cast<std::uint32_t>(got_r[i]), std::bit_cast<std::uint32_t>(expect_r[i])) << i;
        }
        // More than 15 takes shows that spectra actually flowed while the paths were compared.
        EXPECT_GT(run_sink.takes, 15);
        EXPECT_EQ(frame_sink.takes, run_sink.takes);
    }
}

// Once a short tail has died away the run path takes silent stretches without looking at the
// engine's samples: the output must still be what the frame step gives, bit for bit. The
// silence holds zeros of both signs, subnormals and non-finite samples (all clean to zeros);
// at Mix 0 the dry zeros keep their signs.
TEST(EngineProcessor, SilenceAfterTheTailComesOutAsTheFrameStepGivesIt) {
    for (double mix : {0.5, 1.0, 0.0}) {
        SCOPED_TRACE(mix);
        // Length 0.05 gives a short tail, so the silence soon becomes skippable.
        const ParamSamples params = params_with({{param_slot::mix, mix}, {param_slot::length, 0.05}});
        auto made_frames = EngineProcessor::create(rate, 256, params, seed);
        auto made_runs = EngineProcessor::create(rate, 256, params, seed);
        ASSERT_TRUE(made_frames.ok() && made_runs.ok());
        EngineProcessor& frames = made_frames.value();
        EngineProcessor& runs = made_runs.value();
        TestFlags flags;
        // 4800 samples (0.1 s) of noise, then 6 s of silence: 292800 samples in all.
        const std::size_t burst = 4800, total = burst + 6 * 48000;
        std::vector<float> in_l = noise(total, 8), in_r = noise(total, 9);
        const float odd[] = {-0.0f, 1e-40f, -1e-42f, std::numeric_limits<float>::quiet_NaN(),
                             -std::numeric_limits<float>::infinity()};
        for (std::size_t i = burst; i < total; ++i) {
            // Every 97th left sample cycles through the five odd values; every 89th right sample
            // is -0.
            in_l[i] = i % 97 == 0 ? odd[(i / 97) % 5] : 0.0f;
            in_r[i] = i % 89 == 0 ? -0.0f : 0.0f;
        }
        std::vector<float> expect_l(total), expect_r(total), got_l(total), got_r(total);
        for (std::size_t i = 0; i < total; ++i) {
            const float in[2] = {in_l[i], in_r[i]};
            float out[2];
            ASSERT_TRUE(frames.process_frame(in, out, params, {}, flags, nullptr).ok());
            expect_l[i] = out[0];
            expect_r[i] = out[1];
        }
        const float* in_bufs[2] = {in_l.data(), in_r.data()};
        float* out_bufs[2] = {got_l.data(), got_r.data()};
        for (std::size_t at = 0; at < total; at += 256) {
            // 292800 is not a multiple of 256, so the last stretch holds 192 samples.
            const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(256, total - at));
            ASSERT_TRUE(runs.process_run(in_bufs, 2, out_bufs, 2, static_cast<std::uint32_t>(at), n,
                                         params, {}, flags, nullptr)
                            .ok());
        }
        for (std::size_t i = 0; i < total; ++i) {
            ASSERT_EQ(std::bit_cast<std::uint32_t>(got_l[i]), std::bit_cast<std::uint32_t>(expect_l[i])) << i;
            ASSERT_EQ(std::bit_cast<std::uint32_t>(got_r[i]), std::bit_cast<std::uint32_t>(expect_r[i])) << i;
        }
        // More than 100 skipped hops on both processors shows that the silent path really ran.
        EXPECT_GT(runs.handle().engine().skipped_hops(), 100u);
        EXPECT_GT(frames.handle().engine().skipped_hops(), 100u);
        if (mix == 0.0) {
            // The last multiple of 89 below 292800 is 292721, which carries -0 on the right.
            const std::size_t negative_zero = (total - 1) / 89 * 89; // late in the silence
            EXPECT_TRUE(std::signbit(got_r[negative_zero]));
        }
    }
}

TEST(EngineProcessor, CreationErrorsComeFromTheHandle) {
    // A sample rate of 0 is refused, and the error text comes from the handle.
    const auto made = EngineProcessor::create(0.0, 64, default_param_samples(), seed);
    ASSERT_FALSE(made.ok());
    EXPECT_EQ(made.error().display(),
              "invalid Nivora config: sample_rate must be finite and positive");
    // Create also works without a seed argument.
    const auto fine = EngineProcessor::create(rate, 512, default_param_samples());
    ASSERT_TRUE(fine.ok());
    EXPECT_EQ(fine.value().latency(), 0u);
}

TEST(EngineProcessor, FrameStepAndRefusalsNeverAllocate) {
    ParamSamples params = default_param_samples();
    EngineProcessor processor = make_processor(params);
    const std::uint32_t hop = processor.handle().engine().transform().hop();
    // Reserving `sent` keeps TestSink's `push_back` from allocating while the counter is armed.
    TestSink sink(2, processor.band_count());
    sink.sent.reserve(16);
    TestFlags flags;
    flags.open = true;
    const std::vector<float> in = noise(8 * hop, 5);
    // All three ids are reported on every frame, so change handling runs on each one.
    const std::uint32_t changed[] = {param_id::wet_gain, param_id::length, param_id::mix};

    // The handle is created before the counter is armed; only its refusal below is measured.
    auto made = EngineHandle::create(rate, 1, seed);
    ASSERT_TRUE(made.ok());
    EngineHandle& handle = made.value();

    // Positive control: the counter sees an allocation made here.
    nivora::test_support::arm_allocation_counter();
    int* volatile probe = new int(1); // volatile: the pair may not be optimised away
    EXPECT_EQ(nivora::test_support::disarm_allocation_counter(), 1);
    delete probe;

    nivora::test_support::arm_allocation_counter();
    for (std::size_t i = 0; i < in.size(); ++i) {
        // Length moves from 0.5 towards 0.9 across the run, so the reported change is a real one
        // on every frame.
        params[param_slot::length].value = 0.5 + 0.4 * double(i) / double(in.size());
        const float frame[2] = {in[i], -in[i]};
        float out[2];
        const bool ok = processor.process_frame(frame, out, params, changed, flags, &sink).ok();
        // A break rather than an ASSERT, which would return with the counter still armed.
        if (!ok) break;
        // The one sent frame goes back to `free`; with two pool frames the sink never runs dry.
        if (!sink.sent.empty()) {
            sink.free.push_back(sink.sent.back());
            sink.sent.pop_back();
        }
    }
    // A refusal is a value with a static text.
    nivora::engine::EngineParams bad;
    bad.decay = std::numeric_limits<float>::quiet_NaN();
    const bool refused = !handle.set_params(bad).ok();
    const long allocations = nivora::test_support::disarm_allocation_counter();
    EXPECT_TRUE(refused);
    EXPECT_EQ(allocations, 0);
    // Eight hops with the editor open should give at least eight takes.
    EXPECT_GE(sink.takes, 8);
}
