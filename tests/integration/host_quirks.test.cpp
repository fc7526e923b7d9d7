// What hosts get slightly wrong in process and flush is worked around, not punished: the block
// still sounds, its parameter events still apply, and each kind of quirk is logged once per
// activation, printed by the next main-thread call.
#include "tests/host/environment.h"
#include "tests/integration/plugin_fixture.h"

#include <functional>
#include <gmock/gmock.h>
#include <limits>

using namespace nivora::testing;
using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

namespace {

constexpr clap_id mix = 0;
constexpr uint32_t frames = 64;

long occurrences(const std::string& text, const std::string& part) {
    long n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

clap_event_transport_t transport_with_tempo(double tempo) {
    clap_event_transport_t t{};
    t.header = {sizeof t, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0};
    t.flags = CLAP_TRANSPORT_HAS_TEMPO;
    t.tempo = tempo;
    return t;
}

// What one host was seen to pass: a transport whose header is all zeros.
clap_event_transport_t zeroed_transport(double tempo) {
    clap_event_transport_t t = transport_with_tempo(tempo);
    t.header = {};
    return t;
}

// A value event whose header claims fewer bytes than a value event has.
clap_event_param_value_t short_value_event(double value) {
    clap_event_param_value_t e{};
    e.header = {sizeof(clap_event_header_t), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE,
                0};
    e.param_id = mix;
    e.value = value;
    return e;
}

void fill_ramp(StereoBuffers& b) {
    for (auto& channel : b.in) {
        for (std::size_t i = 0; i < channel.size(); ++i)
            channel[i] = 0.001f * static_cast<float>(i + 1);
    }
}

// A good 64-frame block and everything a quirk case needs to spoil it.
struct Block {
    Block() {
        fill_ramp(stereo);
        fill_ramp(wide);
        for (auto& c : wide.out)
            std::fill(c.begin(), c.end(), 9.0f);
        process = stereo.process(frames, events.clap(), out.clap());
    }
    StereoBuffers stereo{frames};
    StereoBuffers wide{frames, 3, 3};
    InputEvents events;
    OutputEvents out;
    clap_event_transport_t transport{};
    double samples64[2][frames] = {};
    double* pointers64[2] = {samples64[0], samples64[1]};
    clap_audio_buffer_t only64{nullptr, pointers64, 2, 0, 0};
    clap_audio_buffer_t no_buffers{nullptr, nullptr, 2, 0, 0};
    clap_process_t process{};
};

struct Quirk {
    const char* name;
    std::string text;
    std::function<void(Block&)> spoil;
};

const std::vector<Quirk>& quirks() {
    static const std::vector<Quirk> all = {
        {"zeroed transport header", "CLAP Event mismatch: got a different event ID from expected",
         [](Block& b) {
             b.transport = zeroed_transport(140);
             b.process.transport = &b.transport;
         }},
        {"transport in another event space",
         "CLAP Event mismatch: expected core event space (ID 0), got a non-core event space "
         "instead.",
         [](Block& b) {
             b.transport = transport_with_tempo(140);
             b.transport.header.space_id = 7;
             b.process.transport = &b.transport;
         }},
        {"event beyond the block", "event time beyond the end of the block",
         [](Block& b) { b.events.add_param_value(mix, 0.5, frames + 1); }},
        {"event times going back",
         "event time before the previous event's; applied at the previous one",
         [](Block& b) {
             b.events.add_param_value(mix, 0.5, 10);
             b.events.add_param_value(mix, 0.6, 4);
         }},
        {"event shorter than its type", "event smaller than its type; skipped",
         [](Block& b) { b.events.add(short_value_event(0.5)); }},
        {"null event from the list", "input event list returned no event; skipped",
         [](Block& b) {
             b.events.add_param_value(mix, 0.5, 0);
             b.events.answer_null_at(0);
         }},
        {"three input channels", "input port has more than two channels; the first two are used",
         [](Block& b) { b.process.audio_inputs = &b.wide.input; }},
        {"three output channels", "output port has more than two channels; the others are cleared",
         [](Block& b) { b.process.audio_outputs = &b.wide.output; }},
        {"input with 64-bit buffers only",
         "Unsupported channel type - only f32 channels are supported; the input is taken as "
         "silence",
         [](Block& b) { b.process.audio_inputs = &b.only64; }},
        {"input without buffers",
         "Invalid port channels buffers: both the data32 and data64 pointers were null; the input "
         "is "
         "taken as silence",
         [](Block& b) { b.process.audio_inputs = &b.no_buffers; }},
    };
    return all;
}

class HostQuirksTest : public PluginTest {
  protected:
    void SetUp() override {
        // Take effect when this process installs its logger here (ctest runs each case alone).
        set_environment("NIVORA_LOG", "warn");
        set_environment("NIVORA_LOG_STYLE", "never");
        create_and_init();
    }
    void activate() {
        ASSERT_TRUE(plugin->activate(plugin, 48000, 1, 1024));
        ASSERT_TRUE(plugin->start_processing(plugin));
        host->clear();
    }
    clap_process_status run(StereoBuffers& buffers, uint32_t n,
                            const clap_event_transport_t* transport = nullptr) {
        clap_process_t p = buffers.process(n, in.clap(), out.clap());
        p.transport = transport;
        return plugin->process(plugin, &p);
    }
    static std::vector<float> scaled(const std::vector<float>& v, float gain, std::size_t from,
                                     std::size_t to) {
        std::vector<float> out;
        for (std::size_t i = from; i < to; ++i)
            out.push_back(v[i] * gain);
        return out;
    }
    static std::vector<float> slice(const std::vector<float>& v, std::size_t from, std::size_t to) {
        return {v.begin() + static_cast<std::ptrdiff_t>(from),
                v.begin() + static_cast<std::ptrdiff_t>(to)};
    }
    InputEvents in;
    OutputEvents out;
};

} // namespace

// The host this was found in: every block carried a transport with a zeroed header, and the
// plug-in failed them all, parameter events included.
TEST_F(HostQuirksTest, ZeroedTransportHeaderStillSoundsAppliesEventsAndKeepsTheTempo) {
    activate();
    StereoBuffers b(480); // two hops of silence at 90 BPM first
    auto t90 = transport_with_tempo(90);
    ASSERT_EQ(run(b, 480, &t90), CLAP_PROCESS_CONTINUE_IF_NOT_QUIET);
    host->clear();

    auto zeroed = zeroed_transport(140);
    fill_ramp(b);
    in.add_param_value(mix, 1.0, 0);
    ASSERT_EQ(run(b, 480, &zeroed), CLAP_PROCESS_CONTINUE_IF_NOT_QUIET);
    // Mix at 100% from frame 0: no dry signal, and no wet one before the engine's next hop.
    EXPECT_EQ(slice(b.out[0], 0, 240), std::vector<float>(240, 0.0f));
    EXPECT_EQ(host->count("request_callback"), 1); // the event (and the warning)

    in.clear();
    double energy = 0;
    for (int block = 0; block < 20; ++block) {
        for (auto& c : b.in) {
            for (std::size_t i = 0; i < c.size(); ++i)
                c[i] = (i % 9 == 0) ? 0.5f : -0.05f;
        }
        ASSERT_EQ(run(b, 480, &zeroed), CLAP_PROCESS_CONTINUE_IF_NOT_QUIET);
        for (auto& c : b.out) {
            for (float s : c)
                energy += double(s) * s;
        }
    }
    EXPECT_GT(energy, 1e-3); // wet output
    EXPECT_TRUE(host->logs.empty());

    // The zeroed transport's 140 was never taken: 90 again changes nothing, 140 does.
    EXPECT_EQ(host->count("request_callback"), 1);
    run(b, 480, &t90);
    EXPECT_EQ(host->count("request_callback"), 1);
    auto t140 = transport_with_tempo(140);
    run(b, 480, &t140);
    EXPECT_EQ(host->count("request_callback"), 2);
}

TEST_F(HostQuirksTest, EventsPastTheEndApplyAtTheEndAndLateOnesWhereThePreviousBatchEnded) {
    activate();
    StereoBuffers b(16);
    fill_ramp(b);
    // Past the end: both late values land at frame 16, in list order, after this block's frames.
    in.add_param_value(mix, 0.0, 0);
    in.add_param_value(mix, 1.0, 40);
    in.add_param_value(mix, 0.5, std::numeric_limits<uint32_t>::max());
    ASSERT_EQ(run(b, 16), CLAP_PROCESS_CONTINUE_IF_NOT_QUIET);
    EXPECT_EQ(b.out[0], b.in[0]);
    in.clear();
    ASSERT_EQ(run(b, 16), CLAP_PROCESS_CONTINUE_IF_NOT_QUIET);
    EXPECT_EQ(b.out[0], scaled(b.in[0], 0.5f, 0, 16)); // dry half, wet silent before a hop

    // A time before the previous batch's: applied at frame 10, never back at frame 4.
    in.add_param_value(mix, 0.0, 0);
    in.add_param_value(mix, 0.0, 10);
    in.add_param_value(mix, 1.0, 4);
    ASSERT_EQ(run(b, 16), CLAP_PROCESS_CONTINUE_IF_NOT_QUIET);
    EXPECT_EQ(slice(b.out[0], 0, 10), slice(b.in[0], 0, 10));
    EXPECT_EQ(slice(b.out[0], 10, 16), std::vector<float>(6, 0.0f));
    EXPECT_TRUE(host->logs.empty());
}

TEST_F(HostQuirksTest, MalformedAndMissingEventsAreSkippedAndTheRestApplies) {
    activate();
    StereoBuffers b(16);
    fill_ramp(b);
    // Index 1 comes back null; the two short events would set Mix to 100% if read.
    in.add_param_value(mix, 0.0, 0);
    in.add_param_value(mix, 1.0, 0);
    in.add(short_value_event(1.0));
    clap_event_param_mod_t short_mod{};
    short_mod.header = {sizeof(clap_event_header_t) + 4, 0, CLAP_CORE_EVENT_SPACE_ID,
                        CLAP_EVENT_PARAM_MOD, 0};
    short_mod.param_id = mix;
    short_mod.amount = 1.0;
    in.add(short_mod);
    in.add_param_value(mix, 0.5, 8);
    in.answer_null_at(1);
    ASSERT_EQ(run(b, 16), CLAP_PROCESS_CONTINUE_IF_NOT_QUIET);
    EXPECT_EQ(slice(b.out[0], 0, 8), slice(b.in[0], 0, 8));
    EXPECT_EQ(slice(b.out[0], 8, 16), scaled(b.in[0], 0.5f, 8, 16));

    // The same in an active flush.
    InputEvents flushed;
    flushed.add(short_value_event(1.0));
    auto* params = extension<clap_plugin_params_t>(CLAP_EXT_PARAMS);
    params->flush(plugin, flushed.clap(), out.clap());
    in.clear();
    ASSERT_EQ(run(b, 16), CLAP_PROCESS_CONTINUE_IF_NOT_QUIET);
    EXPECT_EQ(b.out[0], scaled(b.in[0], 0.5f, 0, 16));
    EXPECT_TRUE(host->logs.empty());
}

TEST_F(HostQuirksTest, UnusableInputIsSilenceAndExtraChannelsAreDroppedOrCleared) {
    activate();
    Block silent_input;
    silent_input.process.audio_inputs = &silent_input.only64;
    silent_input.events.add_param_value(mix, 0.0, 0); // dry only: silence in, silence out
    for (auto& c : silent_input.stereo.out)
        std::fill(c.begin(), c.end(), 9.0f);
    ASSERT_EQ(plugin->process(plugin, &silent_input.process), CLAP_PROCESS_CONTINUE_IF_NOT_QUIET);
    for (const auto& c : silent_input.stereo.out)
        EXPECT_EQ(c, std::vector<float>(frames, 0.0f));

    Block wide;
    wide.process.audio_inputs = &wide.wide.input;
    wide.process.audio_outputs = &wide.wide.output;
    std::fill(wide.wide.in[2].begin(), wide.wide.in[2].end(), 0.75f); // must reach no output
    wide.events.add_param_value(mix, 0.0, 0);
    ASSERT_EQ(plugin->process(plugin, &wide.process), CLAP_PROCESS_CONTINUE_IF_NOT_QUIET);
    EXPECT_EQ(wide.wide.out[0], wide.wide.in[0]);
    EXPECT_EQ(wide.wide.out[1], wide.wide.in[1]);
    EXPECT_EQ(wide.wide.out[2], std::vector<float>(frames, 0.0f));
    EXPECT_TRUE(host->logs.empty());
}

TEST_F(HostQuirksTest, EachQuirkIsLoggedOncePerActivationAndAgainAfterReactivation) {
    for (const Quirk& quirk : quirks()) {
        SCOPED_TRACE(quirk.name);
        for (int activation = 0; activation < 2; ++activation) {
            activate();
            CaptureStderr();
            for (int block = 0; block < 3; ++block) {
                Block b;
                quirk.spoil(b);
                EXPECT_EQ(plugin->process(plugin, &b.process), CLAP_PROCESS_CONTINUE_IF_NOT_QUIET);
            }
            plugin->on_main_thread(plugin);
            const std::string err = GetCapturedStderr();
            EXPECT_EQ(occurrences(err, quirk.text), 1) << err;
            EXPECT_EQ(occurrences(err, "\n"), 1) << err; // no other kind raised along with it
            EXPECT_THAT(err, ::testing::HasSubstr("vesk_plugin::shell::audio_thread"));
            EXPECT_TRUE(host->logs.empty());
            plugin->deactivate(plugin);
        }
    }
}

// Without waiting for an unrelated record: the block asks for a callback, and the next
// main-thread call prints what it queued.
TEST_F(HostQuirksTest, AWarningPrintsAtTheNextMainThreadCall) {
    auto* timer = extension<clap_plugin_timer_support_t>(CLAP_EXT_TIMER_SUPPORT);
    const std::vector<std::pair<const char*, std::function<void()>>> calls = {
        {"on_main_thread", [&] { plugin->on_main_thread(plugin); }},
        {"timer", [&] { timer->on_timer(plugin, 1); }},
        {"deactivate", [&] { plugin->deactivate(plugin); }},
    };
    const std::string text = quirks()[0].text;
    for (const auto& [name, call] : calls) {
        SCOPED_TRACE(name);
        activate();
        Block b;
        quirks()[0].spoil(b);
        CaptureStderr();
        ASSERT_EQ(plugin->process(plugin, &b.process), CLAP_PROCESS_CONTINUE_IF_NOT_QUIET);
        EXPECT_EQ(GetCapturedStderr(), "");
        EXPECT_EQ(host->count("request_callback"), 1); // for the warning alone
        CaptureStderr();
        call();
        EXPECT_EQ(occurrences(GetCapturedStderr(), text), 1);
        if (name != std::string("deactivate")) plugin->deactivate(plugin);
    }
}
