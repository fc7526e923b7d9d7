/*
 * Exercises NivoraEngine through its public calls. It covers configuration limits, refused
 * arguments and parameters, mix ramps, output that is bit-exact however the input is split into
 * blocks, tail decay, non-finite input, seeding, recorded fingerprints of the output and editor
 * curves at both band-loop widths, silence skipping, and that the audio path makes no allocation.
 * Helpers build seeded stereo noise, push a signal through process() in block sizes that cycle,
 * and measure energy, tail slope and a hash of the output bits. Most engines come from
 * make_engine, which configures 48 kHz with a 4096-sample maximum block and applies parameters
 * without a ramp, so each test starts at its target values.
 */
#include "engine/nivora_engine.h"

#include "engine/vector_width.h"
#include "tests/engine/allocation_counter.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace nivora::engine {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Two channels of equal length; size() reads the left one only.
struct Stereo {
    std::vector<float> left, right;
    explicit Stereo(std::size_t n = 0) : left(n, 0.0f), right(n, 0.0f) {}
    std::size_t size() const { return left.size(); }
};

// Left and right samples are drawn in turn from one generator, so the seed fixes both channels,
// uniform in [-level, level).
Stereo noise(std::size_t n, unsigned seed, float level = 0.5f) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-level, level);
    Stereo s(n);
    for (std::size_t i = 0; i < n; ++i) {
        s.left[i] = dist(rng);
        s.right[i] = dist(rng);
    }
    return s;
}

Stereo concat(const Stereo& a, const Stereo& b) {
    Stereo s = a;
    s.left.insert(s.left.end(), b.left.begin(), b.left.end());
    s.right.insert(s.right.end(), b.right.begin(), b.right.end());
    return s;
}

// Runs the whole input through the engine in blocks whose sizes cycle through `split`.
Stereo run(NivoraEngine& engine, const Stereo& in,
           const std::vector<std::uint32_t>& split = {256}) {
    // Block b takes the size split[b % split.size()], cut to what remains. With {239, 241} on
    // 30000 samples the blocks run 239, 241, 239 and so on, and the last is shorter. Every
    // process() call is expected to succeed.
    Stereo out(in.size());
    std::size_t pos = 0;
    for (std::size_t b = 0; pos < in.size(); ++b) {
        const auto n = static_cast<std::uint32_t>(
            std::min<std::size_t>(split[b % split.size()], in.size() - pos));
        EXPECT_TRUE(engine.process(
            std::span(in.left).subspan(pos, n), std::span(in.right).subspan(pos, n),
            std::span(out.left).subspan(pos, n), std::span(out.right).subspan(pos, n), n));
        pos += n;
    }
    return out;
}

// Fully wet, no damping, sparkle decay 0, full density and no shimmer, with cuts at 20 Hz and 20
// kHz; tests change single fields from here.
EngineParams reverb(float decay = 3.0f) {
    EngineParams p;
    p.mix = 1.0f;
    p.decay = decay;
    p.damping = 0.0f;
    p.speed = 5.0f;
    p.sparkle_decay = 0.0f;
    p.sparkle_density = 1.0f;
    p.shimmer = 0.0f;
    p.low_cut_hz = 20.0f;
    p.high_cut_hz = 20000.0f;
    return p;
}

std::unique_ptr<NivoraEngine> make_engine(const EngineParams& params, double rate = 48000.0,
                                          std::uint32_t seed = 42u) {
    // Seeded, so two engines built with the same seed and parameters produce the same output.
    auto engine = std::make_unique<NivoraEngine>(seed);
    EXPECT_TRUE(engine->configure(rate, 4096));
    EXPECT_TRUE(engine->apply_params_without_ramp(params));
    return engine;
}

// As the plug-in does: spectra wanted again before every block, so each hop computes them.
void run_wanting_spectra(NivoraEngine& engine, const Stereo& in) {
    // Steps in 240 samples, one hop at 48 kHz. The input length must be a multiple of 240, since
    // each pass copies a full 240 samples.
    for (std::size_t pos = 0; pos < in.size(); pos += 240) {
        engine.set_analysis_enabled(true);
        Stereo part(240);
        std::copy_n(in.left.begin() + pos, 240, part.left.begin());
        std::copy_n(in.right.begin() + pos, 240, part.right.begin());
        run(engine, part);
    }
}

bool all_finite(const Stereo& s) {
    return std::all_of(s.left.begin(), s.left.end(), [](float v) { return std::isfinite(v); }) &&
           std::all_of(s.right.begin(), s.right.end(), [](float v) { return std::isfinite(v); });
}

// Sum of squares of both channels over [from, to), in double.
double energy(const Stereo& s, std::size_t from, std::size_t to) {
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i)
        sum += double(s.left[i]) * s.left[i] + double(s.right[i]) * s.right[i];
    return sum;
}

TEST(NivoraEngine, ConfigureAcceptsEveryUsableRate) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double rate;
        std::uint32_t max_block;
        bool accepted;
    } cases[] = {
        {48000.0, 512, true},
        {200.0, 1, true},
        {1000.0, 64, true},
        {1234.5678, 64, true},
        {12345.678, 64, true},
        {22050.0, 64, true},
        {44100.0, 64, true},
        {96000.0, 64, true},
        {192000.0, 64, true},
        {768000.0, 64, true},
        {150.0, 64, false},
        {48000.0, 0, false},
        {0.0, 64, false},
        {-48000.0, 64, false},
        {inf, 64, false},
        {std::numeric_limits<double>::quiet_NaN(), 64, false},
        {std::numeric_limits<double>::denorm_min(), 64, false},
        {1.0e9, 64, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        NivoraEngine engine(1u);
        // Each engine is configured successfully first, so a refused case shows that a failed
        // configure leaves it unconfigured, with a maximum block of 0.
        ASSERT_TRUE(engine.configure(48000.0, 16));
        EXPECT_EQ(engine.configure(c.rate, c.max_block), c.accepted);
        EXPECT_EQ(engine.is_configured(), c.accepted);
        EXPECT_EQ(engine.max_block_size(), c.accepted ? c.max_block : 0u);
        // Latency is 0 whether the configure succeeded or not.
        EXPECT_EQ(engine.latency(), 0u);
        float l = 0.0f, r = 0.0f;
        // process_sample works only on a configured engine and reports the state in its return
        // value.
        EXPECT_EQ(engine.process_sample(0.1f, 0.2f, l, r), c.accepted);
        if (c.accepted) {
            EXPECT_GT(engine.band_count(), 0u);
        }
    }
}

TEST(NivoraEngine, ProcessRefusesWhatItCannotServe) {
    NivoraEngine engine(1u);
    std::vector<float> a(64, 0.0f), b(64, 0.0f), c(64, 1.0f), d(64, 1.0f);
    EXPECT_FALSE(engine.process(a, b, c, d, 16)); // not configured
    ASSERT_TRUE(engine.configure(48000.0, 32));
    EXPECT_FALSE(engine.process(a, b, c, d, 33));
    // Spans shorter than the sample count are refused, for input and for output alike.
    EXPECT_FALSE(engine.process(std::span(a).first(15), b, c, d, 16));
    EXPECT_FALSE(engine.process(a, b, c, std::span(d).first(15), 16));
    // A refused call writes nothing into the output.
    EXPECT_EQ(c[0], 1.0f); // untouched
    // A count of 0 is accepted and leaves the output alone.
    EXPECT_TRUE(engine.process(a, b, c, d, 0));
    EXPECT_EQ(c[0], 1.0f);
    EXPECT_TRUE(engine.process(a, b, c, d, 32));
}

TEST(NivoraEngine, SetParamsRefusesNonFiniteFieldsAndKeepsThePreviousBlock) {
    NivoraEngine engine(1u);
    EngineParams good = reverb(2.0f);
    ASSERT_TRUE(engine.set_params(good));
    // Pointers to members, so each field is tried in turn with NaN, +inf and -inf while the others
    // stay finite.
    float EngineParams::*fields[] = {
        &EngineParams::mix,     &EngineParams::decay,         &EngineParams::damping,
        &EngineParams::speed,   &EngineParams::sparkle_decay, &EngineParams::sparkle_density,
        &EngineParams::shimmer, &EngineParams::low_cut_hz,    &EngineParams::high_cut_hz};
    for (auto field : fields) {
        for (float bad : {kNaN, kInf, -kInf}) {
            EngineParams p = reverb(5.0f);
            p.*field = bad;
            EXPECT_FALSE(engine.set_params(p));
            EXPECT_FALSE(engine.apply_params_without_ramp(p));
        }
    }
    // The decay target and low cut still hold the values of the accepted set, 2.0 and 20 Hz, so
    // refused sets changed nothing.
    EXPECT_EQ(engine.smoother().target(ParamSmoother::Decay), 2.0);
    EXPECT_EQ(engine.low_cut_hz(), 20.0);
}

TEST(NivoraEngine, SilenceInGivesExactlyZeroOut) {
    auto engine = make_engine(reverb());
    // Block sizes 1, 255 and the configured maximum of 4096, all compared exactly to 0.
    const Stereo out = run(*engine, Stereo(48000), {1, 255, 4096});
    for (std::size_t i = 0; i < out.size(); ++i) {
        ASSERT_EQ(out.left[i], 0.0f) << i;
        ASSERT_EQ(out.right[i], 0.0f) << i;
    }
}

TEST(NivoraEngine, MixZeroCopiesTheInputExactly) {
    EngineParams p = reverb();
    p.mix = 0.0f;
    auto engine = make_engine(p);
    const Stereo in = noise(30000, 3);
    const Stereo out = run(*engine, in, {1, 100, 4096, 7});
    // Whole-vector equality, so the dry path must copy every sample bit for bit.
    EXPECT_EQ(out.left, in.left);
    EXPECT_EQ(out.right, in.right);
}

TEST(NivoraEngine, OutputDoesNotDependOnTheBlockSplitOrFrameByFrameUse) {
    // 20000 samples of noise, then 10000 of silence, so the comparison covers a tail as well as a
    // sounding part.
    const Stereo in = concat(noise(20000, 4), Stereo(10000));
    auto reference_engine = make_engine(reverb(), 48000.0, 9u);
    const Stereo reference = run(*reference_engine, in, {4096});
    for (const std::vector<std::uint32_t>& split :
         std::vector<std::vector<std::uint32_t>>{{1}, {239, 241}, {256}, {1000, 3, 17}}) {
        auto engine = make_engine(reverb(), 48000.0, 9u);
        const Stereo out = run(*engine, in, split);
        ASSERT_EQ(out.left, reference.left);
        ASSERT_EQ(out.right, reference.right);
    }
    auto frame_engine = make_engine(reverb(), 48000.0, 9u);
    Stereo frames(in.size());
    for (std::size_t j = 0; j < in.size(); ++j) {
        ASSERT_TRUE(
            frame_engine->process_sample(in.left[j], in.right[j], frames.left[j], frames.right[j]));
    }
    EXPECT_EQ(frames.left, reference.left);
    EXPECT_EQ(frames.right, reference.right);
    // The tail is not silent, so the bit-exact matches above compared real reverb output.
    EXPECT_GT(energy(reference, 20000, 30000), 0.0);
}

TEST(NivoraEngine, MixRampsOver960SamplesHoweverSplit) {
    // Cuts above every oscillator silence the wet path, so the output is dry gain x input.
    EngineParams p = reverb();
    // Both cuts lie far above every oscillator, which silences the wet path and leaves only the
    // dry gain to measure.
    p.low_cut_hz = 1.0e6f;
    p.high_cut_hz = 2.0e6f;
    const Stereo ones = [] {
        Stereo s(3000);
        std::fill(s.left.begin(), s.left.end(), 1.0f);
        std::fill(s.right.begin(), s.right.end(), -0.5f);
        return s;
    }();
    for (const std::vector<std::uint32_t>& split : std::vector<std::vector<std::uint32_t>>{
             {1}, {256}, {7, 13}, {960}, {4096}, {300, 1, 900}}) {
        SCOPED_TRACE(split.front());
        auto engine = make_engine(p);
        // The engine starts fully wet, so setting mix 0 ramps the dry gain from 0 to 1. p.mix is
        // then set back to 1 so the next split's engine also starts fully wet.
        p.mix = 0.0f; // dry gain 0 -> 1
        ASSERT_TRUE(engine->set_params(p));
        p.mix = 1.0f;
        const Stereo out = run(*engine, ones, split);
        for (std::size_t j = 0; j < out.size(); ++j) {
            // A linear ramp: at j = 480 the gain is 0.5, and from sample 960 on it stays 1.
            const double gain = j < 960 ? j / 960.0 : 1.0;
            ASSERT_NEAR(out.left[j], gain, 1e-6) << j;
            ASSERT_NEAR(out.right[j], -0.5 * gain, 1e-6) << j;
        }
    }
}

TEST(NivoraEngine, SecondMixChangeWaitsForTheRunningRamp) {
    EngineParams p = reverb();
    p.low_cut_hz = 1.0e6f;
    p.high_cut_hz = 2.0e6f;
    auto engine = make_engine(p);
    p.mix = 0.75f; // dry gain 0 -> 0.5
    ASSERT_TRUE(engine->set_params(p));
    Stereo ones(2400);
    std::fill(ones.left.begin(), ones.left.end(), 1.0f);
    Stereo out(2400);
    for (std::size_t j = 0; j < 2400; ++j) {
        if (j == 480) {
            // The change to dry gain 0 arrives halfway through the first ramp and only starts when
            // that ramp ends at sample 960.
            p.mix = 1.0f; // back to dry gain 0, latched when the first ramp ends
            ASSERT_TRUE(engine->set_params(p));
        }
        ASSERT_TRUE(engine->process_sample(ones.left[j], 0.0f, out.left[j], out.right[j]));
    }
    for (std::size_t j = 0; j < 2400; ++j) {
        // Up for 960 samples, down for the next 960, then held: at j = 1440 the gain is 0.5 - 0.5
        // × 480 / 960 = 0.25.
        const double gain = j < 960    ? 0.5 * j / 960.0
                            : j < 1920 ? 0.5 - 0.5 * (j - 960) / 960.0
                                       : 0.0;
        ASSERT_NEAR(out.left[j], gain, 1e-6) << j;
    }
}

TEST(NivoraEngine, FirstBlockWithoutRampStartsFullyWet) {
    EngineParams p = reverb();
    p.low_cut_hz = 1.0e6f;
    p.high_cut_hz = 2.0e6f;
    Stereo ones(100);
    std::fill(ones.left.begin(), ones.left.end(), 1.0f);
    // A fresh engine holds mix 0.5 (dry gain 1): plain set_params fades from there.
    NivoraEngine ramped(1u);
    ASSERT_TRUE(ramped.configure(48000.0, 256));
    ASSERT_TRUE(ramped.set_params(p));
    // With plain set_params the first sample is still fully dry, because the ramp starts from dry
    // gain 1.
    EXPECT_EQ(run(ramped, ones).left[0], 1.0f);
    NivoraEngine snapped(1u);
    ASSERT_TRUE(snapped.configure(48000.0, 256));
    // Without a ramp, the dry gain is 0 from the first sample, and the silent wet path gives exact
    // zeros.
    ASSERT_TRUE(snapped.apply_params_without_ramp(p));
    const Stereo out = run(snapped, ones);
    for (float v : out.left)
        ASSERT_EQ(v, 0.0f);
}

TEST(NivoraEngine, DensityZeroSoundsOneBandPerChannel) {
    EngineParams p = reverb();
    p.sparkle_density = 0.0f;
    auto engine = make_engine(p);
    const Stereo in = noise(24000, 5);
    // Ten blocks of 2400 samples, with the sparkle state checked after each.
    for (std::size_t block = 0; block < 24000; block += 2400) {
        Stereo part(2400);
        std::copy_n(in.left.begin() + block, 2400, part.left.begin());
        std::copy_n(in.right.begin() + block, 2400, part.right.begin());
        run(*engine, part);
        for (std::uint32_t c = 0; c < 2; ++c) {
            const auto w = engine->sparkles().weight(c);
            const auto a = engine->sparkles().power(c);
            // At density 0 exactly one band per channel has a positive weight, and that weight is
            // 1.
            ASSERT_EQ(std::count_if(w.begin(), w.end(), [](float v) { return v > 0.0f; }), 1);
            const auto sounding =
                std::find_if(w.begin(), w.end(), [](float v) { return v > 0.0f; }) - w.begin();
            EXPECT_EQ(w[sounding], 1.0f);
            for (std::uint32_t k = 0; k < w.size(); ++k) {
                // Bin to Hz for the 1024-point FFT at 48 kHz: bin 512 gives 24000 Hz.
                const float f = (engine->sparkles().osc_bin()[k] / 1024.0f) * 48000.0f;
                if (f >= 20.0f && f <= 20000.0f) {
                    // Among the oscillators inside the 20 Hz to 20 kHz cuts, the sounding band has
                    // the largest power.
                    ASSERT_LE(a[k], a[sounding]);
                }
            }
        }
    }
}

// Slope in dB per second of the output energy over the tail, by a least-squares line through
// the energy of 20 ms windows.
double tail_slope_db_per_second(const Stereo& out, double from_s, double to_s) {
    std::vector<double> t, db;
    for (double s = from_s; s + 0.02 <= to_s; s += 0.02) {
        // Windows of 20 ms, or 960 samples at 48 kHz, stepped by 20 ms.
        const auto i = static_cast<std::size_t>(s * 48000.0);
        const double e = energy(out, i, i + 960);
        t.push_back(s);
        // The 1e-30 keeps log10 finite on a silent window.
        db.push_back(10.0 * std::log10(e + 1e-30));
    }
    const double n = static_cast<double>(t.size());
    double st = 0, sd = 0, stt = 0, std_ = 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
        st += t[i];
        sd += db[i];
        stt += t[i] * t[i];
        std_ += t[i] * db[i];
    }
    // Least-squares slope: (n Σtd - Σt Σd) / (n Σt² - (Σt)²), in dB per second.
    return (n * std_ - st * sd) / (n * stt - st * st);
}

TEST(NivoraEngine, TailFallsAtTheEnvelopeRate) {
    // exp(-2.3 decay) per second in energy is -23 log10(e) decay ≈ -9.99 decay dB per second.
    const Stereo in = concat(noise(static_cast<std::size_t>(0.3 * 48000), 6),
                             Stereo(static_cast<std::size_t>(1.6 * 48000)));
    for (float decay : {0.0f, 1.0f, 3.0f, 6.0f}) {
        SCOPED_TRACE(decay);
        auto engine = make_engine(reverb(decay), 48000.0, 1234u);
        const Stereo out = run(*engine, in);
        ASSERT_TRUE(all_finite(out));
        // For decay 3: -23 × 0.4343 × 3 ≈ -29.97 dB per second. Decay 0 expects a flat tail,
        // within the 1 dB per second margin.
        const double expected = -23.0 * std::log10(std::exp(1.0)) * decay;
        const double slope = tail_slope_db_per_second(out, 0.55, 1.55);
        EXPECT_NEAR(slope, expected, 0.1 * std::abs(expected) + 1.0);
    }
}

TEST(NivoraEngine, NonFiniteInputCannotPoisonTheReverb) {
    for (float bad : {kNaN, kInf, -kInf, 1.0e30f, -3.0e38f}) {
        SCOPED_TRACE(bad);
        for (float mix : {0.0f, 0.5f, 1.0f}) {
            EngineParams p = reverb();
            p.mix = mix;
            auto engine = make_engine(p);
            Stereo in = noise(24000, 7);
            // The bad value reaches the left channel at 5000 and the right channel one sample
            // later.
            in.left[5000] = bad;
            in.right[5001] = bad;
            const Stereo out = run(*engine, in, {1000});
            if (std::isfinite(bad)) {
                // A finite but huge sample only spoils the bands it overflows, for a while.
                Stereo tail(9600);
                // The last 9600 samples, 0.2 s at 48 kHz, by which time an overflowed band must
                // have recovered.
                std::copy_n(out.left.end() - 9600, 9600, tail.left.begin());
                std::copy_n(out.right.end() - 9600, 9600, tail.right.begin());
                ASSERT_TRUE(all_finite(tail));
            } else {
                ASSERT_TRUE(all_finite(out));
            }
            if (mix > 0.0f) {
                // With any wet signal, the end of the input still sounds, so the reverb was not
                // silenced.
                EXPECT_GT(energy(out, 20000, 24000), 0.0);
            }
            // Fresh noise after the bad samples must still give finite output with energy.
            const Stereo after = run(*engine, noise(9600, 8));
            ASSERT_TRUE(all_finite(after));
            EXPECT_GT(energy(after, 0, 9600), 0.0);
        }
    }
}

TEST(NivoraEngine, SameSeedSameSoundOtherSeedOtherSound) {
    const Stereo in = noise(12000, 10);
    auto a = make_engine(reverb(), 48000.0, 5u);
    auto b = make_engine(reverb(), 48000.0, 5u);
    auto c = make_engine(reverb(), 48000.0, 6u);
    const Stereo oa = run(*a, in), ob = run(*b, in), oc = run(*c, in);
    EXPECT_EQ(oa.left, ob.left);
    // A different seed must change the output.
    EXPECT_NE(oa.left, oc.left);
    // Engines seeded by the OS differ from each other.
    NivoraEngine d, e;
    // These are default-constructed, with no seed given.
    ASSERT_TRUE(d.configure(48000.0, 256) && e.configure(48000.0, 256));
    ASSERT_TRUE(d.apply_params_without_ramp(reverb()) && e.apply_params_without_ramp(reverb()));
    EXPECT_NE(run(d, in).left, run(e, in).left);
}

// Bit patterns of both channels, FNV-1a: a change in any sample changes it.
std::uint64_t fingerprint(const Stereo& s) {
    // FNV-1a over the bits of the left samples, then the right, so the order of channels and
    // samples matters.
    std::uint64_t hash = 0xcbf29ce484222325u;
    for (const std::vector<float>* channel : {&s.left, &s.right}) {
        for (float v : *channel) {
            hash ^= std::bit_cast<std::uint32_t>(v);
            hash *= 0x100000001b3u;
        }
    }
    return hash;
}

// The band loops' widths this machine can run; the wide ones are chosen when available.
std::vector<bool> loop_widths() {
    // Wide first when supported, so each test ends on the narrow width and LoopWidth then restores
    // the default.
    if (wide_vectors_supported()) return {true, false};
    return {false};
}

// Restores the default loop width when a test ends.
struct LoopWidth {
    explicit LoopWidth(bool wide) {
        set_wide_vectors_enabled(wide);
        EXPECT_EQ(wide_vectors_enabled(), wide);
    }
    // Wide is set back on destruction even when a test fails partway.
    ~LoopWidth() { set_wide_vectors_enabled(true); }
};

// Speed work must not change the sound: a seeded engine gives exactly the recorded output, with
// the band loops four or eight bands wide.
// A deliberate change of the sound records new fingerprints here, with the reason in its commit.
TEST(NivoraEngine, SeededOutputMatchesTheRecordedFingerprints) {
    struct Case {
        const char* name;
        EngineParams params;
        double rate;
        std::uint64_t expected;
    };
    EngineParams sparse = reverb(1.5f);
    // Half density, shimmer, sparkle decay, damping and narrower cuts, so that these paths also
    // feed a fingerprint.
    sparse.sparkle_density = 0.5f;
    sparse.shimmer = 0.4f;
    sparse.sparkle_decay = 0.3f;
    sparse.damping = 0.5f;
    sparse.low_cut_hz = 200.0f;
    sparse.high_cut_hz = 9000.0f;
    const Case cases[] = {
        {"full density", reverb(), 48000.0, 0x11f555ac6aee5516u},
        {"half density, shimmer, cuts", sparse, 48000.0, 0xe3758f3fc067e09eu},
        {"44.1 kHz", reverb(8.0f), 44100.0, 0xaace1e9a5d403119u},
    };
    // 0.2 s of noise and 0.3 s of silence at 48 kHz, run in blocks of 256, 1 and 63 so hops fall
    // inside blocks.
    const Stereo in = concat(noise(9600, 21), Stereo(14400));
    for (bool wide : loop_widths()) {
        const LoopWidth width(wide);
        for (const Case& c : cases) {
            auto engine = make_engine(c.params, c.rate, 7u);
            const std::uint64_t got = fingerprint(run(*engine, in, {256, 1, 63}));
            EXPECT_EQ(got, c.expected)
                << c.name << (wide ? ", wide" : ", narrow") << ": 0x" << std::hex << got;
        }
    }
}

std::uint64_t render_across_parameter_moves() {
    auto engine = make_engine(reverb(), 48000.0, 9u);
    // Seven steps, each rendering 4800 samples of its own noise. Steps 1 and 2 hold the low cut,
    // and steps 3 and 5 return the shimmer after it was turned off between them.
    std::vector<EngineParams> steps(7, reverb());
    steps[1].low_cut_hz = 500.0f;
    steps[2].low_cut_hz = 500.0f;
    steps[2].sparkle_density = 0.5f;
    steps[3].shimmer = 0.8f;
    steps[4].high_cut_hz = 3000.0f;
    steps[5].shimmer = 0.8f;
    steps[6].sparkle_density = 0.9f;
    std::uint64_t hash = 0;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        EXPECT_TRUE(engine->set_params(steps[i]));
        // Reset comes after set_params at step 5, so that step restarts from silence with its
        // parameters kept.
        if (i == 5) engine->reset();
        // hash × 31 + fingerprint, so the order of the steps changes the result.
        hash = hash * 31u + fingerprint(run(*engine, noise(4800, 30 + static_cast<unsigned>(i))));
    }
    return hash;
}

// The engine keeps per-hop results while what they depend on stays the same; moving the cuts,
// the density and the shimmer and resetting mid-render must give exactly the recorded output.
TEST(NivoraEngine, SeededOutputAcrossParameterMovesMatchesTheRecordedFingerprint) {
    for (bool wide : loop_widths()) {
        const LoopWidth width(wide);
        EXPECT_EQ(render_across_parameter_moves(), 0x7fe4e91c1cccd2cfu)
            << (wide ? "wide" : "narrow");
    }
}

// The editor's curves of a seeded engine, hop after hop, with shifted sparkles and a partial
// density: pinned like the audio, for both loop widths.
TEST(NivoraEngine, SeededEditorCurvesMatchTheRecordedFingerprint) {
    EngineParams p = reverb(2.0f);
    p.sparkle_density = 0.7f;
    p.shimmer = 0.6f;
    p.low_cut_hz = 100.0f;
    using Curve = EditorSpectra::Curve;
    for (bool wide : loop_widths()) {
        const LoopWidth width(wide);
        auto engine = make_engine(p, 48000.0, 11u);
        engine->set_analysis_enabled(true);
        const Stereo in = noise(24000, 40);
        std::vector<float> curve(engine->band_count());
        std::uint64_t hash = 0xcbf29ce484222325u;
        std::uint32_t hops = 0, shimmering = 0;
        // One 240-sample pass per hop at 48 kHz, which makes 100 passes for 24000 samples.
        for (std::size_t pos = 0; pos < in.size(); pos += 240) {
            Stereo block(240);
            std::copy_n(in.left.begin() + static_cast<std::ptrdiff_t>(pos), 240,
                        block.left.begin());
            std::copy_n(in.right.begin() + static_cast<std::ptrdiff_t>(pos), 240,
                        block.right.begin());
            run(*engine, block, {240});
            // Passes in which no hop completed hand out no curves.
            if (!engine->analysis_ready()) continue;
            ++hops;
            for (Curve c :
                 {Curve::Target, Curve::SparkleLeft, Curve::SparkleRight, Curve::Shimmer}) {
                ASSERT_TRUE(engine->take_power(c, curve));
                for (float v : curve) {
                    hash ^= std::bit_cast<std::uint32_t>(v);
                    hash *= 0x100000001b3u;
                    shimmering += c == Curve::Shimmer && v > 0.0f ? 1u : 0u;
                }
            }
            // The curves are wanted again for the next pass, as run_wanting_spectra does.
            engine->set_analysis_enabled(true);
        }
        // At least 91 of the 100 passes must deliver curves.
        EXPECT_GT(hops, 90u);
        EXPECT_GT(shimmering, 100u); // shifted sparkles are drawn where they sound
        EXPECT_EQ(hash, 0xd076ceee2c2128d6u)
            << (wide ? "wide" : "narrow") << ": 0x" << std::hex << hash;
    }
}

// Once input and bands are exact zeros, hops are skipped: the output stays the same zeros, and
// the band state is exactly what hops computed in full leave. After the silence only the random
// numbers differ (the skipped hops draw none), so a new burst rings at the same level and rate.
TEST(NivoraEngine, SilentHopsAreSkippedAndLeaveTheBandStateOfComputedHops) {
    struct Case {
        const char* name;
        EngineParams params;
        double rate;
        std::vector<std::uint32_t> split;
    };
    EngineParams sparse = reverb(30.0f);
    sparse.sparkle_density = 0.5f;
    sparse.shimmer = 0.4f;
    sparse.damping = 0.5f;
    sparse.low_cut_hz = 200.0f;
    const Case cases[] = {
        {"blocks at 48 kHz", reverb(30.0f), 48000.0, {256, 1, 63}},
        {"half density, shimmer, cuts, frame by frame at 44.1 kHz", sparse, 44100.0, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto seconds = [&](double s) { return static_cast<std::size_t>(s * c.rate); };
        auto skipping = make_engine(c.params, c.rate, 13u);
        auto computed = make_engine(c.params, c.rate, 13u);
        // This engine never skips a hop; it is the reference that the skipping engine must match.
        computed->set_silence_skipping(false);
        // A burst and six seconds of silence, the editor's curves wanted over its last hop.
        const Stereo head = concat(noise(seconds(0.3), 50), Stereo(seconds(6.0) - 240));
        const std::uint64_t a = fingerprint(run(*skipping, head, c.split));
        const std::uint64_t b = fingerprint(run(*computed, head, c.split));
        // Output up to here must be bit-identical, since skipped hops produce the same zeros.
        EXPECT_EQ(a, b);
        ASSERT_EQ(computed->skipped_hops(), 0u);
        ASSERT_GT(skipping->skipped_hops(), 0u);
        for (NivoraEngine* e : {skipping.get(), computed.get()}) {
            e->set_analysis_enabled(true);
            const Stereo out = run(*e, Stereo(240));
            // The extra run wants the curves, and its output must still be exact zeros.
            ASSERT_EQ(energy(out, 0, 240), 0.0);
        }
        ASSERT_TRUE(skipping->analysis_ready() && computed->analysis_ready());

        const auto same = [](std::span<const float> x, std::span<const float> y) {
            return std::equal(x.begin(), x.end(), y.begin(), y.end());
        };
        const BandTracker& ts = skipping->tracker();
        const BandTracker& tc = computed->tracker();
        EXPECT_TRUE(tc.is_silent());
        EXPECT_TRUE(same(ts.energy(), tc.energy()));
        EXPECT_TRUE(same(ts.estimate_re(), tc.estimate_re()));
        EXPECT_TRUE(same(ts.estimate_im(), tc.estimate_im()));
        EXPECT_TRUE(same(ts.target(), tc.target()));
        const SparkleGenerator& ss = skipping->sparkles();
        const SparkleGenerator& sc = computed->sparkles();
        EXPECT_TRUE(sc.is_silent());
        for (std::uint32_t ch = 0; ch < 2; ++ch) {
            // All six resonator arrays of each channel must match bit for bit.
            for (std::uint32_t which = 0; which < 6; ++which)
                EXPECT_TRUE(same(ts.resonator(ch, which), tc.resonator(ch, which)));
            EXPECT_TRUE(same(ss.power(ch), sc.power(ch)));
            EXPECT_TRUE(same(ss.oscillator_re(ch), sc.oscillator_re(ch)));
            EXPECT_TRUE(same(ss.oscillator_im(ch), sc.oscillator_im(ch)));
        }
        for (auto curve : {EditorSpectra::Curve::Target, EditorSpectra::Curve::SparkleLeft,
                           EditorSpectra::Curve::SparkleRight, EditorSpectra::Curve::Shimmer}) {
            EXPECT_TRUE(same(skipping->editor_spectra().power(curve),
                             computed->editor_spectra().power(curve)));
        }

        // A second burst: other draws, the same sound. Its level while it plays and as it ends,
        // and how fast the tail falls, agree with the computed engine's.
        const Stereo again = concat(noise(seconds(0.3), 51), Stereo(seconds(0.3)));
        const Stereo x = run(*skipping, again, c.split);
        const Stereo y = run(*computed, again, c.split);
        // The outputs now differ, because the skipped hops drew no random numbers and so the two
        // random streams have drifted apart.
        EXPECT_NE(fingerprint(x), fingerprint(y));
        const auto db = [&](const Stereo& out, double from, double to) {
            return 10.0 * std::log10(energy(out, seconds(from), seconds(to)));
        };
        // Level while the burst plays within 0.5 dB, the tail within 1 dB, and its fall between
        // 0.3 s and 0.5 s within 2 dB.
        EXPECT_NEAR(db(x, 0.05, 0.3), db(y, 0.05, 0.3), 0.5);
        EXPECT_NEAR(db(x, 0.3, 0.5), db(y, 0.3, 0.5), 1.0);
        EXPECT_NEAR(db(x, 0.3, 0.4) - db(x, 0.4, 0.5), db(y, 0.3, 0.4) - db(y, 0.4, 0.5), 2.0);
    }
}

TEST(NivoraEngine, ResetSilencesButKeepsTheHopPhase) {
    auto engine = make_engine(reverb());
    // 24100 = 100 hops of 240 samples plus 100.
    run(*engine, noise(24100, 11)); // 100 samples past a hop
    engine->reset();
    // Reset keeps the parameter targets; only the sound state is cleared.
    EXPECT_EQ(engine->smoother().target(ParamSmoother::Decay), 3.0);
    std::vector<float> out(1);
    const Stereo silent = run(*engine, Stereo(4800));
    EXPECT_EQ(energy(silent, 0, 4800), 0.0);

    // Hop phase: 24100 + 4800 = 28900 samples, 100 past a hop; the next comes 140 samples on.
    engine->set_analysis_enabled(true);
    // 139 samples fall one short of the next hop, so no curves are ready yet.
    run(*engine, Stereo(139));
    EXPECT_FALSE(engine->analysis_ready());
    run(*engine, Stereo(1));
    EXPECT_TRUE(engine->analysis_ready());
}

TEST(NivoraEngine, SpectraAreHandedOutOncePerHopWhileWanted) {
    EngineParams p = reverb();
    p.shimmer = 0.0f;
    auto engine = make_engine(p);
    const std::uint32_t count = engine->band_count();
    // 869 bands, as BandBank builds at 48 kHz.
    ASSERT_EQ(count, 869u);
    std::vector<float> hz(count), target(count), left(count), right(count), shimmer(count);
    // A span one short of the band count is refused.
    EXPECT_FALSE(engine->take_hz(std::span(hz).first(count - 1)));
    ASSERT_TRUE(engine->take_hz(hz));
    EXPECT_EQ(hz.back(), 24000.0f);
    ASSERT_TRUE(engine->take_target(target));
    for (float v : target)
        ASSERT_EQ(v, -60.0f); // after reset

    // Not wanted: never ready.
    run(*engine, noise(4800, 12));
    EXPECT_FALSE(engine->analysis_ready());

    int ready = 0;
    const Stereo in = noise(4800, 13);
    for (std::size_t j = 0; j < in.size(); ++j) {
        // The curves are wanted before every sample, so each completed hop readies them.
        engine->set_analysis_enabled(true);
        float l, r;
        ASSERT_TRUE(engine->process_sample(in.left[j], in.right[j], l, r));
        if (engine->analysis_ready()) ++ready;
    }
    // 4800 / 240 = 20 hops.
    EXPECT_EQ(ready, 20); // one per hop of 240 samples
    ASSERT_TRUE(engine->take_target(target) && engine->take_sparkle_left(left) &&
                engine->take_sparkle_right(right) && engine->take_shimmer(shimmer));
    EXPECT_GT(*std::max_element(target.begin(), target.end()), -60.0f);
    EXPECT_GT(*std::max_element(left.begin(), left.end()), -60.0f);
    EXPECT_GT(*std::max_element(right.begin(), right.end()), -60.0f);
    for (float v : shimmer)
        ASSERT_EQ(v, -60.0f); // shimmer 0 never shifts
    for (const auto* curve : {&target, &left, &right}) {
        for (float v : *curve)
            ASSERT_TRUE(v >= -60.0f && v <= 24.0f);
    }

    engine->set_analysis_enabled(false);
    EXPECT_FALSE(engine->analysis_ready());
    engine->reset();
    // Reset returns the curves to the floor.
    ASSERT_TRUE(engine->take_sparkle_left(left));
    for (float v : left)
        ASSERT_EQ(v, -60.0f);
}

TEST(NivoraEngine, CutsAboveEveryOscillatorLeaveOnlyTheTarget) {
    EngineParams p = reverb();
    p.shimmer = 1.0f;
    // Both cuts lie above 24 kHz, the highest oscillator at 48 kHz.
    p.low_cut_hz = 30000.0f;
    p.high_cut_hz = 40000.0f;
    auto engine = make_engine(p);
    run_wanting_spectra(*engine, noise(4800, 14));
    const std::uint32_t count = engine->band_count();
    std::vector<float> target(count), left(count), shimmer(count);
    ASSERT_TRUE(engine->take_target(target) && engine->take_sparkle_left(left) &&
                engine->take_shimmer(shimmer));
    // The target curve still shows the input, while the sparkle and shimmer curves stay at the
    // floor.
    EXPECT_GT(*std::max_element(target.begin(), target.end()), -60.0f);
    for (float v : left)
        ASSERT_EQ(v, -60.0f);
    for (float v : shimmer)
        ASSERT_EQ(v, -60.0f);
}

TEST(NivoraEngine, ShimmerDrawsShiftedSparklesAnOctaveUp) {
    EngineParams p = reverb();
    p.shimmer = 1.0f;
    auto engine = make_engine(p);
    run_wanting_spectra(*engine, noise(9600, 15));
    std::vector<float> shimmer(engine->band_count());
    ASSERT_TRUE(engine->take_shimmer(shimmer));
    EXPECT_GT(*std::max_element(shimmer.begin(), shimmer.end()), -60.0f);
}

TEST(NivoraEngine, AudioPathNeverAllocates) {
    EngineParams p = reverb();
    p.sparkle_density = 0.4f;
    p.shimmer = 0.5f;
    auto engine = make_engine(p);
    const Stereo in = noise(9600, 17);
    Stereo out(9600);
    std::vector<float> curve(engine->band_count());
    // The count is kept per thread, so only this thread's calls below are counted.
    test_support::AllocationCounter::arm();
    for (std::size_t pos = 0; pos < in.size(); pos += 480) {
        // Every block also sets parameters, wants curves, processes one more sample and takes
        // every curve, so all of these are counted.
        engine->set_params(p);
        engine->set_analysis_enabled(true);
        engine->process(std::span(in.left).subspan(pos, 480), std::span(in.right).subspan(pos, 480),
                        std::span(out.left).subspan(pos, 480),
                        std::span(out.right).subspan(pos, 480), 480);
        float l, r;
        engine->process_sample(0.1f, -0.1f, l, r);
        if (engine->analysis_ready()) {
            engine->take_hz(curve);
            engine->take_target(curve);
            engine->take_sparkle_left(curve);
            engine->take_sparkle_right(curve);
            engine->take_shimmer(curve);
        }
    }
    engine->reset();
    engine->apply_params_without_ramp(p);
    EXPECT_EQ(test_support::AllocationCounter::disarm(), 0);
    // The counter works: configure allocates.
    test_support::AllocationCounter::arm();
    // A new rate rebuilds the buffers, which shows the counter is counting.
    engine->configure(44100.0, 64);
    EXPECT_GT(test_support::AllocationCounter::disarm(), 0);
}

TEST(NivoraEngine, InPlaceBuffersGiveTheSameOutput) {
    const Stereo in = noise(4800, 18);
    auto separate = make_engine(reverb(), 48000.0, 3u);
    const Stereo expected = run(*separate, in);
    auto in_place = make_engine(reverb(), 48000.0, 3u);
    Stereo buffer = in;
    for (std::size_t pos = 0; pos < buffer.size(); pos += 256) {
        const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(256, buffer.size() - pos));
        auto l = std::span(buffer.left).subspan(pos, n);
        auto r = std::span(buffer.right).subspan(pos, n);
        // The same spans are passed as input and output.
        ASSERT_TRUE(in_place->process(l, r, l, r, n));
    }
    EXPECT_EQ(buffer.left, expected.left);
    EXPECT_EQ(buffer.right, expected.right);
}

TEST(NivoraEngine, ReconfigureStartsTheHopCountAfresh) {
    // 230 samples into a 240-sample hop, then a rate whose hop is 110: the count must restart.
    auto engine = make_engine(reverb());
    // 230 samples into the first 240-sample hop at 48 kHz.
    run(*engine, noise(230, 19));
    // At 22050 Hz the hop is 110 samples.
    ASSERT_TRUE(engine->configure(22050.0, 4096));
    engine->set_analysis_enabled(true);
    // 109 samples after the reconfigure are one short of a hop, so the old count of 230 is not
    // carried over.
    run(*engine, Stereo(109));
    EXPECT_FALSE(engine->analysis_ready());
    run(*engine, Stereo(1));
    EXPECT_TRUE(engine->analysis_ready());
    // A second of noise at the new rate stays finite.
    EXPECT_TRUE(all_finite(run(*engine, noise(22050, 20))));
}

#if defined(__SSE__) || defined(__x86_64__)
TEST(NivoraEngine, RestoresTheCallersFloatingPointMode) {
    auto engine = make_engine(reverb());
    // The SSE control and status register is read before the run and compared with its value
    // after.
    const unsigned before = _mm_getcsr();
    run(*engine, noise(1000, 16));
    EXPECT_EQ(_mm_getcsr(), before);
    EXPECT_EQ(before & 0x8040u, 0u);
}
#endif

} // namespace
} // namespace nivora::engine
