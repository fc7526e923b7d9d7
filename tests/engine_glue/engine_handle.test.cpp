/*
 * Tests EngineHandle, which builds the engine from a sample rate, a 64-bit block size and a seed,
 * and reports failures as EngineError values. The tests cover error texts, the order of
 * configuration checks, the default block applied at creation, and parameter validation that keeps
 * the previous block. They also cover frame-count checks in process and the spectrum frame taken
 * once per hop while analysis is on. make_handle is the shared starting point for the handle
 * tests.
 */
#include "product/engine/engine_handle.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

using namespace nivora::product;
using nivora::Result;
using nivora::Unit;
using nivora::engine::EngineParams;
using nivora::engine::ParamSmoother;

namespace {

constexpr float not_a_number = std::numeric_limits<float>::quiet_NaN();
constexpr std::uint32_t seed = 1234;

// Records a failure showing the error's display text when creation fails; gtest's ASSERT macros
// cannot be used in a function that returns a value.
EngineHandle make_handle(double rate = 48000.0, std::uint64_t block = 64) {
    Result<EngineHandle, EngineError> made = EngineHandle::create(rate, block, seed);
    EXPECT_TRUE(made.ok()) << (made.ok() ? "" : made.error().display());
    return std::move(made.value());
}

} // namespace

TEST(EngineError, DisplayAndDebugForms) {
    struct Row {
        EngineError error;
        const char* display;
        const char* debug;
    };
    const Row rows[] = {
        {EngineError::invalid_config("sample_rate must be finite and positive"),
         "invalid Nivora config: sample_rate must be finite and positive",
         "InvalidConfig(\"sample_rate must be finite and positive\")"},
        {EngineError::invalid_params("speed must be finite"),
         "invalid Nivora params: speed must be finite", "InvalidParams(\"speed must be finite\")"},
        {EngineError::invalid_buffers("frame count exceeds configured max_block_size"),
         "invalid Nivora buffers: frame count exceeds configured max_block_size",
         "InvalidBuffers(\"frame count exceeds configured max_block_size\")"},
        {EngineError::configure_failed(), "Nivora rejected the requested configuration",
         "ConfigureFailed"},
        {EngineError::process_failed(), "Nivora failed to process audio!", "ProcessFailed"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.error.display(), row.display);
        EXPECT_EQ(row.error.debug(), row.debug);
        std::array<char, 128> buffer{};
        // write_display returns the number of characters written, without the terminator, and
        // leaves a terminated string in the buffer.
        EXPECT_EQ(row.error.write_display(buffer), std::string(row.display).size());
        EXPECT_STREQ(buffer.data(), row.display);
    }
    // A short buffer gets a cut, terminated text.
    std::array<char, 8> small{};
    // An 8-byte buffer holds 7 characters plus the terminator, so the message is cut to "Nivora ";
    // an empty span takes nothing and returns 0.
    EXPECT_EQ(EngineError::process_failed().write_display(small), 7u);
    EXPECT_STREQ(small.data(), "Nivora ");
    EXPECT_EQ(EngineError::process_failed().write_display(std::span<char>()), 0u);
}

TEST(EngineHandle, ConfigurationErrorsAndTheirOrder) {
    const double inf = std::numeric_limits<double>::infinity();
    // The negative denormal must fail as not positive. The positive denormal passes the handle's
    // check and is refused by the engine instead.
    const double denorm = std::numeric_limits<double>::denorm_min();
    const EngineError bad_rate =
        EngineError::invalid_config("sample_rate must be finite and positive");
    const EngineError bad_block =
        EngineError::invalid_config("max_block_size must fit in u32 and be greater than zero");
    struct Row {
        double rate;
        std::uint64_t block;
        EngineError expected;
    };
    // 4294967296 is 2^32, one past the u32 range, so it fails the block check; 4294967295 is
    // accepted in the next test.
    const Row rows[] = {
        {0.0, 64, bad_rate},
        {-0.0, 64, bad_rate},
        {-48000.0, 64, bad_rate},
        {inf, 64, bad_rate},
        {-inf, 64, bad_rate},
        {std::nan(""), 64, bad_rate},
        {-denorm, 64, bad_rate},
        {std::nan(""), 0, bad_rate}, // the rate is checked first
        {48000.0, 0, bad_block},
        {48000.0, 4294967296ull, bad_block},
        {48000.0, std::numeric_limits<std::uint64_t>::max(), bad_block},
        // Valid for the handle, refused by the engine: no hop fits at these rates.
        {denorm, 64, EngineError::configure_failed()},
        {100.0, 64, EngineError::configure_failed()},
    };
    for (const Row& row : rows) {
        const Result<EngineHandle, EngineError> made =
            EngineHandle::create(row.rate, row.block, seed);
        ASSERT_FALSE(made.ok()) << row.rate << " " << row.block;
        EXPECT_EQ(made.error(), row.expected)
            << row.rate << " " << row.block << ": " << made.error().debug();
    }
}

TEST(EngineHandle, LargestBlockSizeIsAcceptedWithoutPerBlockBuffers) {
    // The engine keeps no buffer per block, so the largest size costs nothing extra.
    const EngineHandle handle = make_handle(44100.0, 4294967295ull);
    // Both the handle and the engine report the full u32 maximum.
    EXPECT_EQ(handle.max_block_size(), 4294967295u);
    EXPECT_EQ(handle.engine().max_block_size(), 4294967295u);
    EXPECT_EQ(handle.sample_rate(), 44100.0);
    EXPECT_GT(handle.band_count(), 0u);
    EXPECT_EQ(handle.latency(), 0u);
}

TEST(EngineHandle, CreationAppliesTheEngineDefaultBlock) {
    const EngineHandle handle = make_handle();
    const ParamSmoother& s = handle.engine().smoother();
    // Smoother targets show what creation requested, regardless of any ramp still in progress.
    EXPECT_EQ(s.target(ParamSmoother::Mix), 0.5);
    EXPECT_EQ(s.target(ParamSmoother::Decay), 1.0);
    EXPECT_EQ(s.target(ParamSmoother::Speed), 5.0);
    EXPECT_EQ(s.target(ParamSmoother::SparkleDecay), 12.0);
    EXPECT_EQ(handle.engine().low_cut_hz(), 20.0);
    EXPECT_EQ(handle.engine().high_cut_hz(), 20000.0);
}

TEST(EngineHandle, FirstNonFiniteFieldWinsAndThePreviousBlockStays) {
    EngineHandle handle = make_handle();
    EngineParams good;
    good.speed = 7.0f;
    good.low_cut_hz = 100.0f;
    // A known good block goes in first, so the refused calls below can be shown to leave it
    // unchanged.
    ASSERT_TRUE(handle.set_params(good).ok());

    struct Row {
        float EngineParams::*field;
        const char* text;
    };
    const Row rows[] = {
        {&EngineParams::mix, "mix must be finite"},
        {&EngineParams::decay, "decay must be finite"},
        {&EngineParams::damping, "damping must be finite"},
        {&EngineParams::speed, "speed must be finite"},
        {&EngineParams::sparkle_decay, "sparkle_decay must be finite"},
        {&EngineParams::sparkle_density, "sparkle_density must be finite"},
        {&EngineParams::shimmer, "shimmer must be finite"},
        {&EngineParams::low_cut_hz, "low_cut_hz must be finite"},
        {&EngineParams::high_cut_hz, "high_cut_hz must be finite"},
    };
    for (const Row& row : rows) {
        EngineParams bad;
        // Each bad block also carries speed 9 and low cut 300. If a refused call applied anything,
        // the final checks would see those values.
        bad.speed = 9.0f;
        bad.low_cut_hz = 300.0f;
        // The member pointer sets just the row's field to infinity, and the expected message names
        // that field.
        bad.*row.field = std::numeric_limits<float>::infinity();
        const Result<Unit, EngineError> refused = handle.set_params(bad);
        ASSERT_FALSE(refused.ok()) << row.text;
        EXPECT_EQ(refused.error(), EngineError::invalid_params(row.text));
    }

    EngineParams both;
    both.speed = not_a_number;
    both.shimmer = not_a_number;
    const Result<Unit, EngineError> refused = handle.set_params(both);
    ASSERT_FALSE(refused.ok());
    // With two NaN fields the error names speed, which is checked before shimmer, as in the row
    // order above.
    EXPECT_EQ(refused.error().display(), "invalid Nivora params: speed must be finite");
    // The path that skips the ramp applies the same validation.
    EXPECT_FALSE(handle.apply_params_without_ramp(both).ok());

    // Speed 7 and low cut 100 from the good block survive every refused call.
    EXPECT_EQ(handle.engine().smoother().target(ParamSmoother::Speed), 7.0);
    EXPECT_EQ(handle.engine().low_cut_hz(), 100.0);
}

TEST(EngineHandle, ProcessChecksTheFrameCount) {
    EngineHandle handle = make_handle(48000.0, 4);
    std::vector<float> in(5, 0.1f), out_l(5), out_r(5);
    const std::span<const float> in5(in);
    // Five frames exceed the configured maximum of four.
    const Result<Unit, EngineError> too_long = handle.process(in5, in5, out_l, out_r);
    ASSERT_FALSE(too_long.ok());
    EXPECT_EQ(too_long.error().display(),
              "invalid Nivora buffers: frame count exceeds configured max_block_size");

    // Four frames pass the block check, but a three-sample left output does not match, which is
    // reported as process_failed rather than invalid_buffers.
    const Result<Unit, EngineError> short_output =
        handle.process(in5.first(4), in5.first(4), std::span<float>(out_l).first(3), out_r);
    ASSERT_FALSE(short_output.ok());
    EXPECT_EQ(short_output.error(), EngineError::process_failed());

    // Empty spans mean zero frames and are accepted.
    EXPECT_TRUE(handle.process({}, {}, {}, {}).ok());
    EXPECT_TRUE(handle.process(in5.first(4), in5.first(4), out_l, out_r).ok());
}

TEST(EngineHandle, TakeSpectrumFillsACallerFrameOncePerHop) {
    // A block size of 1 lets process_sample feed the engine one sample at a time.
    EngineHandle handle = make_handle(48000.0, 1);
    SpectrumFrame frame;
    frame.resize_for(handle.band_count());
    EXPECT_FALSE(handle.take_spectrum(frame)); // nothing ready yet

    const std::uint32_t hop = handle.engine().transform().hop();
    float left = 0.0f, right = 0.0f;
    // Ten hops of a tone unwanted, then one hop wanted.
    for (std::uint32_t i = 0; i < 11 * hop; ++i) {
        // Analysis is switched on only at the start of the eleventh hop. spectrum_ready therefore
        // stays false through ten hops of tone and turns true only after that hop ends.
        if (i == 10 * hop) handle.set_analysis_enabled(true);
        ASSERT_FALSE(handle.spectrum_ready()) << i;
        const float x = std::sin(0.05f * float(i));
        ASSERT_TRUE(handle.process_sample(x, x, left, right).ok());
    }
    ASSERT_TRUE(handle.spectrum_ready());

    SpectrumFrame wrong;
    // A frame sized for one band fewer is refused, and the ready spectrum is still taken below.
    wrong.resize_for(handle.band_count() - 1);
    EXPECT_FALSE(handle.take_spectrum(wrong));

    const float* storage = frame.hz.data();
    ASSERT_TRUE(handle.take_spectrum(frame));
    // The data pointer is unchanged, so take_spectrum fills the existing storage without
    // reallocating.
    EXPECT_EQ(frame.hz.data(), storage); // filled in place
    ASSERT_TRUE(frame.sized_for(handle.band_count()));
    for (std::size_t k = 0; k < frame.hz.size(); ++k) {
        if (k > 0) {
            // Band frequencies must rise strictly.
            EXPECT_GT(frame.hz[k], frame.hz[k - 1]);
        }
        // Linear levels, read in dB by the route that serves the frame.
        for (const std::vector<float>* curve :
             {&frame.target, &frame.left, &frame.right, &frame.shimmer}) {
            EXPECT_GE((*curve)[k], 0.0f);
        }
    }
    // For the tone, the loudest target band must be above -60 dB after conversion through
    // spectrum_db.
    EXPECT_GT(spectrum_db(*std::max_element(frame.target.begin(), frame.target.end())), -60.0f);

    // The very curves the engine hands out in dB.
    const nivora::engine::NivoraEngine& engine = handle.engine();
    std::vector<float> db(handle.band_count());
    // For target, both sparkle channels and shimmer, the engine's dB curves must equal spectrum_db
    // of the frame's linear curves exactly, band by band.
    ASSERT_TRUE(engine.take_target(db));
    for (std::size_t k = 0; k < db.size(); ++k)
        ASSERT_EQ(spectrum_db(frame.target[k]), db[k]) << k;
    ASSERT_TRUE(engine.take_sparkle_left(db));
    for (std::size_t k = 0; k < db.size(); ++k)
        ASSERT_EQ(spectrum_db(frame.left[k]), db[k]) << k;
    ASSERT_TRUE(engine.take_sparkle_right(db));
    for (std::size_t k = 0; k < db.size(); ++k)
        ASSERT_EQ(spectrum_db(frame.right[k]), db[k]) << k;
    ASSERT_TRUE(engine.take_shimmer(db));
    for (std::size_t k = 0; k < db.size(); ++k)
        ASSERT_EQ(spectrum_db(frame.shimmer[k]), db[k]) << k;

    // With analysis switched off, take_spectrum hands out nothing.
    handle.set_analysis_enabled(false);
    EXPECT_FALSE(handle.take_spectrum(frame));
}
