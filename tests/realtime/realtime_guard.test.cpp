// Nothing on the audio thread may allocate or free: process and flush run here under a guard
// that counts every malloc-family call of the calling thread.
#include "tests/host/event_lists.h"
#include "tests/host/test_host.h"
#include "tests/realtime/allocation_guard.h"

#include "product/params/param_table.h"
#include "shell/audio_thread/audio_processor.h"
#include "shell/util/param_event_queue.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

using namespace nivora;
using namespace nivora::testing;

namespace {

// Runs body on a new thread that arms its own guard, so body's calls are counted while creating
// and joining the thread stay on the unarmed caller. The counts are read before the guard is
// destroyed. A failed ASSERT inside body only returns from body, so the pair is still filled in.
template <class Body>
std::pair<std::size_t, std::size_t> count_on_audio_thread(Body body) {
    std::size_t allocations = 0, frees = 0;
    std::thread audio([&] {
        AllocationGuard guard;
        body();
        allocations = guard.allocations();
        frees = guard.frees();
    });
    audio.join();
    return {allocations, frees};
}

} // namespace

TEST(AllocationGuard, SeesAllocationsOfTheArmedThreadOnly) {
    // The volatile function pointer and the volatile pointer to new's result keep the compiler
    // from removing the paired allocations and releases.
    void* (*volatile allocate)(std::size_t) = std::malloc;
    auto [allocations, frees] = count_on_audio_thread([&] {
        void* p = allocate(16);
        std::free(p);
        int* volatile boxed = new int(3);
        delete boxed;
    });
    // Lower bounds only: the test needs the armed thread's calls to be seen, not an exact number.
    EXPECT_GE(allocations, 2u);
    EXPECT_GE(frees, 2u);
    void* unarmed = allocate(8); // another thread: not counted, and the guard is gone anyway
    std::free(unarmed);
}

TEST(AllocationGuard, SeesAllocationsInsideTheLoadedPlugin) {
    PluginLibrary library;
    TestHost host;
    auto* factory = library.factory();
    auto* plugin = factory->create_plugin(factory, host.clap(), "audio.vesk.nivora");
    ASSERT_TRUE(plugin->init(plugin));
    auto* params = static_cast<const clap_plugin_params_t*>(plugin->get_extension(plugin, CLAP_EXT_PARAMS));
    // Id 99 makes get_info fail inside the plug-in; a nonzero count shows that the loaded
    // library's heap calls reach the definitions in this executable.
    auto [allocations, frees] = count_on_audio_thread([&] {
        clap_param_info_t info;
        (void)params->get_info(plugin, 99, &info); // fails by throwing inside the plug-in
    });
    EXPECT_GT(allocations, 0u);
    plugin->destroy(plugin);
}

TEST(RealtimeGuard, ProcessAndFlushThroughTheClapAbiNeverAllocate) {
    PluginLibrary library;
    TestHost host;
    host.record_calls = false;
    auto* factory = library.factory();
    auto* plugin = factory->create_plugin(factory, host.clap(), "audio.vesk.nivora");
    ASSERT_TRUE(plugin->init(plugin));
    ASSERT_TRUE(plugin->activate(plugin, 48000, 1, 512));
    auto* params = static_cast<const clap_plugin_params_t*>(plugin->get_extension(plugin, CLAP_EXT_PARAMS));

    StereoBuffers buffers(512);
    // Every seventh sample is 0.5 and the rest are -0.1, so the input is never silent.
    for (auto& c : buffers.in) {
        for (std::size_t i = 0; i < c.size(); ++i) c[i] = (i % 7 == 0) ? 0.5f : -0.1f;
    }
    // Event times stay inside the shortest block that carries them.
    InputEvents events;
    // The times run 0, 10, 100, 100, 200 and 300 in order, so the list fits only a block of more
    // than 300 frames.
    events.add_param_value(0, 0.7, 0);
    events.add_param_mod(1, 0.2, 10);
    events.add_param_value(6, 0.5, 100);
    events.add_param_value(10, 0.5, 100); // unknown id
    clap_event_transport_t transport{};
    transport.header = {sizeof transport, 200, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0};
    transport.tempo = 97;
    events.add(transport);
    events.add_param_value(13294, -6, 300);
    // Zero accepted outputs: any event the plug-in tries to send is turned away.
    OutputEvents refusing(0);
    InputEvents empty;

    auto [allocations, frees] = count_on_audio_thread([&] {
        // start_processing is counted too, since it runs inside body.
        ASSERT_TRUE(plugin->start_processing(plugin));
        // The sizes include a single frame and an empty block. Only the 512-frame blocks pass the
        // 300 threshold and carry the events; the rest get the empty list.
        for (uint32_t frames : {512u, 1u, 0u, 64u, 256u, 512u, 512u}) {
            clap_process_t p = buffers.process(frames, frames >= 300 ? events.clap() : empty.clap(), refusing.clap());
            p.transport = &transport;
            EXPECT_NE(plugin->process(plugin, &p), CLAP_PROCESS_ERROR);
        }
        // After flush replays the same list, reset is followed by one more block, so processing
        // after a reset is counted as well.
        params->flush(plugin, events.clap(), refusing.clap());
        plugin->reset(plugin);
        clap_process_t p = buffers.process(512, empty.clap(), refusing.clap());
        EXPECT_NE(plugin->process(plugin, &p), CLAP_PROCESS_ERROR);
        plugin->stop_processing(plugin);
    });
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(frees, 0u);
    // At least one main-thread callback request reached the host during the run.
    EXPECT_GT(host.callback_requests.load(), 0);
    // Destroy runs on the main thread, outside the guard.
    plugin->destroy(plugin);
}

// clap.tail on the audio thread: a block that changes Length computes the new answer and calls
// the host's `changed`; the host's `get` reads it. Neither allocates.
TEST(RealtimeGuard, TailAnswersAndReportsWithoutAllocating) {
    PluginLibrary library;
    HostOptions options;
    options.tail = true;
    TestHost host(options);
    host.record_calls = false;
    auto* factory = library.factory();
    auto* plugin = factory->create_plugin(factory, host.clap(), "audio.vesk.nivora");
    ASSERT_TRUE(plugin->init(plugin));
    ASSERT_TRUE(plugin->activate(plugin, 48000, 1, 256));
    auto* tail = static_cast<const clap_plugin_tail_t*>(plugin->get_extension(plugin, CLAP_EXT_TAIL));
    ASSERT_NE(tail, nullptr);
    StereoBuffers buffers(256);
    // One event per block, at times 10, 20 and 30, all inside 256 frames.
    InputEvents lengths[3];
    lengths[0].add_param_value(product::param_id::length, 0.8, 10);
    lengths[1].add_param_value(product::param_id::tone, 1.0, 20);
    lengths[2].add_param_mod(product::param_id::length, 0.5, 30); // up to Infinite
    OutputEvents refusing(0);
    std::uint32_t answers[3] = {};

    auto [allocations, frees] = count_on_audio_thread([&] {
        ASSERT_TRUE(plugin->start_processing(plugin));
        for (int i = 0; i < 3; ++i) {
            clap_process_t p = buffers.process(256, lengths[i].clap(), refusing.clap());
            EXPECT_NE(plugin->process(plugin, &p), CLAP_PROCESS_ERROR);
            // get is read right after each block, so answers[i] is the value that block's event
            // produced.
            answers[i] = tail->get(plugin);
        }
        plugin->stop_processing(plugin);
    });
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(frees, 0u);
    // One change per block: the Tone block also moves the answer, and the test expects it to rise
    // above the first block's.
    EXPECT_EQ(host.tail_changes.load(), 3);
    EXPECT_LT(answers[0], answers[1]);
    // A Length modulation that reaches Infinite is reported as INT32_MAX.
    EXPECT_EQ(answers[2], static_cast<std::uint32_t>(INT32_MAX));
    plugin->destroy(plugin);
}

// Blocks with the host quirks the processor works around, each met for the first time under the
// guard so that its warning is queued there too.
TEST(RealtimeGuard, HostQuirkBlocksNeverAllocate) {
    PluginLibrary library;
    TestHost host;
    host.record_calls = false;
    auto* factory = library.factory();
    auto* plugin = factory->create_plugin(factory, host.clap(), "audio.vesk.nivora");
    ASSERT_TRUE(plugin->init(plugin));
    ASSERT_TRUE(plugin->activate(plugin, 48000, 1, 512));
    auto* params =
        static_cast<const clap_plugin_params_t*>(plugin->get_extension(plugin, CLAP_EXT_PARAMS));

    StereoBuffers stereo(256);
    // The test treats this set as ports wider than stereo: its third output must come back silent,
    // and both "more than two channels" warnings must appear.
    StereoBuffers wide(256, 3, 3);
    for (StereoBuffers* b : {&stereo, &wide}) {
        for (auto& c : b->in) {
            for (std::size_t i = 0; i < c.size(); ++i)
                c[i] = (i % 7 == 0) ? 0.5f : -0.1f;
        }
    }
    double samples64[2][256] = {};
    double* pointers64[2] = {samples64[0], samples64[1]};
    // data32 is null and data64 is set, so this buffer offers only 64-bit samples; no_buffers has
    // both pointers null.
    clap_audio_buffer_t only64{nullptr, pointers64, 2, 0, 0};
    clap_audio_buffer_t no_buffers{nullptr, nullptr, 2, 0, 0};
    // zeroed has an all-zero header, so it is not typed as a transport; foreign is typed as one,
    // but in event space 7 instead of the core space.
    clap_event_transport_t zeroed{};
    zeroed.tempo = 140;
    clap_event_transport_t foreign{};
    foreign.header = {sizeof foreign, 0, 7, CLAP_EVENT_TRANSPORT, 0};
    // Late, backwards, short and missing events, with good ones around them.
    InputEvents events;
    events.add_param_value(0, 0.7, 0);
    events.add_param_value(1, 0.2, 100);
    // Time 50 after time 100 goes backwards.
    events.add_param_value(2, 0.4, 50);
    clap_event_param_value_t short_value{};
    // Its size covers only the header, which is smaller than a parameter-value event.
    short_value.header = {sizeof(clap_event_header_t), 100, CLAP_CORE_EVENT_SPACE_ID,
                          CLAP_EVENT_PARAM_VALUE, 0};
    events.add(short_value);
    events.add_param_value(3, 0.3, 100);
    // Time 9000 lies beyond the 256-frame block.
    events.add_param_value(4, 0.6, 9000);
    // This is where the "returned no event" warning is expected to come from.
    events.answer_null_at(4);
    OutputEvents refusing(0);
    InputEvents empty;

    auto [allocations, frees] = count_on_audio_thread([&] {
        ASSERT_TRUE(plugin->start_processing(plugin));
        for (int round = 0; round < 2; ++round) { // logging the first time, silent the second
            // p is reused. The second call keeps the events and switches to the foreign transport
            // with 64-bit-only input. The third keeps that transport with no input buffers, and
            // only the wide block replaces p.
            clap_process_t p = stereo.process(256, events.clap(), refusing.clap());
            p.transport = &zeroed;
            EXPECT_NE(plugin->process(plugin, &p), CLAP_PROCESS_ERROR);
            p.transport = &foreign;
            p.audio_inputs = &only64;
            EXPECT_NE(plugin->process(plugin, &p), CLAP_PROCESS_ERROR);
            p.audio_inputs = &no_buffers;
            EXPECT_NE(plugin->process(plugin, &p), CLAP_PROCESS_ERROR);
            p = wide.process(256, empty.clap(), refusing.clap());
            EXPECT_NE(plugin->process(plugin, &p), CLAP_PROCESS_ERROR);
            // Flush meets the same faulty list outside a block.
            params->flush(plugin, events.clap(), refusing.clap());
        }
        plugin->stop_processing(plugin);
    });
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(frees, 0u);
    EXPECT_GT(host.callback_requests.load(), 0);
    // The channel past stereo on the wide port comes back as 256 zeros.
    EXPECT_EQ(wide.out[2], std::vector<float>(256, 0.0f));

    // The warnings were really queued on the way.
    ::testing::internal::CaptureStderr();
    // The warnings surface only when the main-thread callback runs, so finding them here shows the
    // audio side queued them without allocating.
    plugin->on_main_thread(plugin);
    const std::string err = ::testing::internal::GetCapturedStderr();
    for (const char* text :
         {"got a different event ID", "got a non-core event space", "beyond the end of the block",
          "before the previous event's", "smaller than its type", "returned no event",
          "the input is taken as silence", "input port has more than two channels",
          "output port has more than two channels"}) {
        EXPECT_NE(err.find(text), std::string::npos) << text;
    }
    plugin->destroy(plugin);
}

// Calls the plug-in must refuse: before activation, without a process, and with output buffers
// it cannot write. Their reports are static texts; a host without a log gets them on stderr.
TEST(RealtimeGuard, RefusedProcessCallsNeverAllocate) {
    PluginLibrary library;
    HostOptions options;
    options.log = false;
    TestHost host(options);
    host.record_calls = false;
    auto* factory = library.factory();
    auto* plugin = factory->create_plugin(factory, host.clap(), "audio.vesk.nivora");
    ASSERT_TRUE(plugin->init(plugin));

    StereoBuffers stereo(256);
    double samples64[2][256] = {};
    double* pointers64[2] = {samples64[0], samples64[1]};
    clap_audio_buffer_t only64{nullptr, pointers64, 2, 0, 0};
    clap_audio_buffer_t no_buffers{nullptr, nullptr, 2, 0, 0};
    InputEvents empty;
    OutputEvents refusing(0);

    ::testing::internal::CaptureStderr();
    // This first run happens before activate, so process must refuse. activate itself runs between
    // the two runs, on the unarmed main thread.
    auto [allocations, frees] = count_on_audio_thread([&] {
        clap_process_t p = stereo.process(256, empty.clap(), refusing.clap());
        EXPECT_EQ(plugin->process(plugin, &p), CLAP_PROCESS_ERROR); // not active yet
    });
    ASSERT_TRUE(plugin->activate(plugin, 48000, 1, 512));
    auto [active_allocations, active_frees] = count_on_audio_thread([&] {
        ASSERT_TRUE(plugin->start_processing(plugin));
        EXPECT_EQ(plugin->process(plugin, nullptr), CLAP_PROCESS_ERROR);
        // only64 as the output gives no float buffers, and no_buffers gives none at all; each must
        // be refused with its own report.
        for (clap_audio_buffer_t* output : {&only64, &no_buffers}) {
            clap_process_t p = stereo.process(256, empty.clap(), refusing.clap());
            p.audio_outputs = output;
            EXPECT_EQ(plugin->process(plugin, &p), CLAP_PROCESS_ERROR);
        }
        plugin->stop_processing(plugin);
    });
    const std::string err = ::testing::internal::GetCapturedStderr();
    // Both runs together must make no heap call, including the reports printed to stderr.
    EXPECT_EQ(allocations + active_allocations, 0u);
    EXPECT_EQ(frees + active_frees, 0u);
    // The texts are matched whole, newlines included.
    for (const char* text :
         {"[CLAP_PLUGIN_ERROR] Plugin was not activated before calling a audio-thread method\n",
          "[CLAP_PLUGIN_ERROR] Plugin method was called with null clap_process pointer\n",
          "[CLAP_PLUGIN_ERROR] Unsupported channel type - only f32 channels are supported\n",
          "[CLAP_PLUGIN_ERROR] Invalid port channels buffers: both the data32 and data64 pointers "
          "were null\n"}) {
        EXPECT_NE(err.find(text), std::string::npos) << text << " in:\n" << err;
    }
    plugin->destroy(plugin);
}

// The parts the C ABI cannot reach from a host without an editor: queued editor records, an
// overflowing queue and spectrum frames for an open editor.
TEST(RealtimeGuard, EditorRecordsAndSpectraNeverAllocateOnTheAudioThread) {
    TestHost host;
    host.record_calls = false;
    auto fields = shell::FieldStore::create_pair();
    auto queue = shell::make_param_event_queue();
    // Sixty value changes are queued beforehand on the main thread, twice what the output list
    // will accept, so the audio thread meets an overflow.
    for (int i = 0; i < 60; ++i) queue.producer.push_param_event(shell::ParamEvent::value_change(0, 0.01 * i));
    auto stream = shell::SpectrumStream::create();
    product::ParamSamples initial = product::default_param_samples();
    auto engine = product::EngineProcessor::create(48000, 512, initial, 1234u);
    ASSERT_TRUE(engine.ok());
    // The sender is taken for the engine's band count before the processor is built, and then
    // moved into it.
    auto sender = stream->take_sender(engine->band_count());
    ASSERT_TRUE(sender.has_value());
    auto editor_open = std::make_shared<shell::EditorOpenFlag>();
    // With the editor marked open, processing also sends spectrum frames.
    editor_open->set(true);
    shell::AudioProcessor processor({host.clap(), std::move(fields.audio), std::move(queue.consumer),
                                     std::make_shared<shell::TempoHolder>(), editor_open,
                                     std::make_shared<shell::EngineResetRequest>(),
                                     std::make_shared<const shell::HostInfo>(), std::move(*engine),
                                     std::move(sender)});

    // Twenty blocks of 480 frames make 9600 frames, 0.2 seconds at 48000 Hz; every fifth input
    // sample is 0.4.
    StereoBuffers buffers(480);
    for (auto& c : buffers.in) {
        for (std::size_t i = 0; i < c.size(); ++i) c[i] = (i % 5 == 0) ? 0.4f : 0.0f;
    }
    InputEvents none;
    OutputEvents half(30); // accepts some, refuses the rest
    auto [allocations, frees] = count_on_audio_thread([&] {
        for (int block = 0; block < 20; ++block) {
            clap_process_t p = buffers.process(480, none.clap(), half.clap());
            shell::ProcessError error;
            EXPECT_NE(processor.process(p, error), CLAP_PROCESS_ERROR);
        }
        processor.flush(none.clap(), half.clap());
    });
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(frees, 0u);
    // Some records were turned away, so the overflow path was taken.
    EXPECT_GT(half.refused, 0u);
    EXPECT_NE(stream->take_latest_json(), "null"); // spectra did reach the main side
}
