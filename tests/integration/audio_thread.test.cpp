#include "tests/integration/plugin_fixture.h"

#include <gmock/gmock.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

using namespace nivora::testing;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

constexpr clap_id mix = 0;

class AudioThreadTest : public PluginTest {
protected:
    void SetUp() override {
        create_and_init();
        ASSERT_TRUE(plugin->activate(plugin, 48000, 1, 1024));
        ASSERT_TRUE(plugin->start_processing(plugin));
        host->clear();
    }
    clap_process_status run(StereoBuffers& buffers, uint32_t frames, const clap_event_transport_t* transport = nullptr) {
        clap_process_t p = buffers.process(frames, in.clap(), out.clap());
        p.transport = transport;
        return plugin->process(plugin, &p);
    }
    static void fill_ramp(StereoBuffers& b) {
        for (auto& channel : b.in) {
            for (std::size_t i = 0; i < channel.size(); ++i) channel[i] = 0.001f * static_cast<float>(i + 1);
        }
    }
    InputEvents in;
    OutputEvents out;
};

clap_event_transport_t transport_with_tempo(double tempo) {
    clap_event_transport_t t{};
    t.header = {sizeof t, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0};
    t.flags = CLAP_TRANSPORT_HAS_TEMPO;
    t.tempo = tempo;
    return t;
}

} // namespace

TEST_F(AudioThreadTest, ValueEventSplitsTheBlockAtItsFrame) {
    StereoBuffers b(64);
    fill_ramp(b);
    in.add_param_value(mix, 0.0, 0);
    in.add_param_value(mix, 1.0, 32);
    ASSERT_EQ(run(b, 64), CLAP_PROCESS_CONTINUE_IF_NOT_QUIET);
    for (int c = 0; c < 2; ++c) {
        for (int i = 0; i < 32; ++i) EXPECT_EQ(b.out[c][i], b.in[c][i]) << i; // dry copy
        for (int i = 32; i < 64; ++i) EXPECT_EQ(b.out[c][i], 0.0f) << i;      // wet: no hop yet
    }
    EXPECT_EQ(host->count("request_callback"), 1);
}

TEST_F(AudioThreadTest, LaterOfTwoSameTimeEventsWinsAndUnknownIdsStillCallBack) {
    StereoBuffers b(16);
    fill_ramp(b);
    in.add_param_value(mix, 1.0, 0);
    in.add_param_value(mix, 0.0, 0);
    ASSERT_EQ(run(b, 16), CLAP_PROCESS_CONTINUE_IF_NOT_QUIET);
    EXPECT_EQ(b.out[0], b.in[0]);

    host->clear();
    in.clear();
    in.add_param_value(10, 0.5, 0);
    EXPECT_EQ(run(b, 0), CLAP_PROCESS_CONTINUE);
    EXPECT_EQ(host->count("request_callback"), 1);

    host->clear();
    in.clear();
    EXPECT_EQ(run(b, 16), CLAP_PROCESS_CONTINUE_IF_NOT_QUIET);
    EXPECT_EQ(host->count("request_callback"), 0);
}

TEST_F(AudioThreadTest, TempoChangeCallsBackOnce) {
    StereoBuffers b(8);
    auto t90 = transport_with_tempo(90);
    run(b, 8, &t90);
    EXPECT_EQ(host->count("request_callback"), 1);
    run(b, 8, &t90);
    EXPECT_EQ(host->count("request_callback"), 1);
    in.add(transport_with_tempo(100)); // a transport event in the list counts too
    run(b, 8, &t90);
    EXPECT_EQ(host->count("request_callback"), 2);
}

// Only the output side can fail a block: there is nowhere to put it. Its events still apply.
TEST_F(AudioThreadTest, OutputWithoutFloatBuffersFailsTheBlockButKeepsItsEvents) {
    StereoBuffers b(8);
    fill_ramp(b);
    double data[2][8] = {};
    double* ptrs[2] = {data[0], data[1]};
    clap_process_t p = b.process(8, in.clap(), out.clap());
    clap_audio_buffer_t only64{nullptr, ptrs, 2, 0, 0};
    p.audio_outputs = &only64;
    in.add_param_value(mix, 1.0, 0);
    EXPECT_EQ(plugin->process(plugin, &p), CLAP_PROCESS_ERROR);
    in.clear();
    clap_audio_buffer_t none{nullptr, nullptr, 2, 0, 0};
    p.audio_outputs = &none;
    EXPECT_EQ(plugin->process(plugin, &p), CLAP_PROCESS_ERROR);
    const std::string error = std::to_string(CLAP_LOG_ERROR) + ": ";
    EXPECT_THAT(log_lines(),
                ElementsAre(error + "Unsupported channel type - only f32 channels are supported",
                            error + "Invalid port channels buffers: both the data32 and data64 pointers were null"));

    // A block without frames checks nothing; no ports at all, or a port without channels, is fine.
    p.frames_count = 0;
    EXPECT_EQ(plugin->process(plugin, &p), CLAP_PROCESS_CONTINUE);
    p.frames_count = 8;
    none.channel_count = 0;
    EXPECT_EQ(plugin->process(plugin, &p), CLAP_PROCESS_CONTINUE_IF_NOT_QUIET);
    p.audio_inputs_count = 0;
    p.audio_outputs_count = 0;
    EXPECT_EQ(plugin->process(plugin, &p), CLAP_PROCESS_CONTINUE_IF_NOT_QUIET);

    // The failed block's Mix of 100% holds: no dry signal, no wet one before the first hop.
    ASSERT_EQ(run(b, 8), CLAP_PROCESS_CONTINUE_IF_NOT_QUIET);
    for (const auto& c : b.out)
        EXPECT_EQ(c, std::vector<float>(8, 0.0f));
}

TEST_F(AudioThreadTest, MonoInStereoOutAndInPlaceBuffers) {
    StereoBuffers mono(16, 1, 2);
    fill_ramp(mono);
    for (auto& c : mono.out) std::fill(c.begin(), c.end(), 9.0f);
    in.add_param_value(mix, 0.0, 0);
    ASSERT_EQ(run(mono, 16), CLAP_PROCESS_CONTINUE_IF_NOT_QUIET);
    EXPECT_EQ(mono.out[0], mono.in[0]);
    EXPECT_EQ(mono.out[1], std::vector<float>(16, 0.0f)); // right input counts as 0

    StereoBuffers in_place(16);
    fill_ramp(in_place);
    const auto original = in_place.in;
    in_place.output.data32 = in_place.in_ptrs.data();
    in.clear();
    ASSERT_EQ(run(in_place, 16), CLAP_PROCESS_CONTINUE_IF_NOT_QUIET);
    EXPECT_EQ(in_place.in, original);
}

// The whole point: a burst leaves a tail, and the host's reset silences it.
TEST_F(AudioThreadTest, NoiseBurstLeavesATailUntilTheHostResets) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    StereoBuffers b(480);
    for (int block = 0; block < 50; ++block) { // 0.5 s of noise
        for (auto& c : b.in) for (auto& s : c) s = noise(rng);
        ASSERT_NE(run(b, 480), CLAP_PROCESS_ERROR);
    }
    for (auto& c : b.in) std::fill(c.begin(), c.end(), 0.0f);
    double energy = 0;
    for (int block = 0; block < 50; ++block) { // 0.5 s of silence
        ASSERT_NE(run(b, 480), CLAP_PROCESS_ERROR);
        for (auto& c : b.out) for (float s : c) energy += double(s) * s;
    }
    const double rms = std::sqrt(energy / (2 * 480 * 50));
    EXPECT_GT(20 * std::log10(rms), -50.0);

    plugin->reset(plugin);
    ASSERT_NE(run(b, 480), CLAP_PROCESS_ERROR);
    for (auto& c : b.out) EXPECT_EQ(c, std::vector<float>(480, 0.0f));
}

// A subnormal sample slows down every plug-in after this one, so none may leave it, whatever
// comes in and whatever the settings; Mix 0 still passes normal and zero samples bit for bit.
TEST_F(AudioThreadTest, NoOutputSampleIsSubnormal) {
    constexpr clap_id width = 7, wet_gain = 13294;
    std::mt19937 rng(11);
    const auto subnormal = [&] {
        return std::bit_cast<float>(
            std::uint32_t((rng() & 0x807fffffu) | 1u)); // any sign, mantissa
    };
    // Subnormals, zeros of both signs, normal samples so small that the mix's products fall
    // below the normal range, and ordinary noise that leaves a tail for the wet side.
    const auto mixture = [&]() -> float {
        const std::uint32_t kind = rng() % 8;
        if (kind < 3) return subnormal();
        if (kind == 3) return rng() % 2 ? 0.0f : -0.0f;
        const float sign = rng() % 2 ? 1.0f : -1.0f;
        if (kind < 6) return sign * std::numeric_limits<float>::min() * float(1 + rng() % 4);
        return sign * float(rng() % 1000) / 2000.0f;
    };
    const struct {
        double mix, width, wet_gain_db;
    } cases[] = {
        {0.0, 1.0, 0.0}, {0.5, 1.0, 0.0}, {0.5, 0.0, 24.0}, {1.0, 1.0, -24.0}, {0.3, 0.4, 24.0}};
    StereoBuffers b(480);
    const std::uint32_t block_sizes[] = {480, 1, 97};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "mix " << c.mix << ", width " << c.width << ", wet gain " << c.wet_gain_db);
        plugin->reset(plugin);
        in.clear();
        in.add_param_value(mix, c.mix);
        in.add_param_value(width, c.width);
        in.add_param_value(wet_gain, c.wet_gain_db);
        // 0.1 s of subnormal noise alone (the wet side stays silent), then 0.3 s of the mixture.
        for (std::uint32_t frame = 0, block = 0; frame < 19200; frame += block_sizes[block++ % 3]) {
            const std::uint32_t n = block_sizes[block % 3];
            for (auto& channel : b.in)
                for (std::uint32_t i = 0; i < n; ++i)
                    channel[i] = frame < 4800 ? subnormal() : mixture();
            ASSERT_NE(run(b, n), CLAP_PROCESS_ERROR);
            in.clear();
            for (std::size_t ch = 0; ch < 2; ++ch) {
                for (std::uint32_t i = 0; i < n; ++i) {
                    const float x = b.in[ch][i], y = b.out[ch][i];
                    ASSERT_NE(std::fpclassify(y), FP_SUBNORMAL)
                        << "frame " << frame + i << ", input " << x;
                    if (c.mix != 0.0) continue;
                    if (std::fpclassify(x) == FP_SUBNORMAL) {
                        ASSERT_EQ(y, 0.0f) << frame + i;
                    } else {
                        ASSERT_EQ(std::bit_cast<std::uint32_t>(y), std::bit_cast<std::uint32_t>(x))
                            << "frame " << frame + i << ", input " << x;
                    }
                }
            }
        }
    }
}
