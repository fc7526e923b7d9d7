/*
 * Tests saving and loading plugin state through CLAP host streams over an in-memory buffer. A
 * successful load sets the parameters and raises state_just_loaded_by_host. It also asks the host
 * for a params rescan and a callback, and pushes every value to the open editor; the next tick
 * clears the flag without sending host events. A failed load leaves the values, the flag and the
 * host untouched. Values parked by the audio thread are written by a save, but must not overwrite
 * values from a later load.
 */
#include "shell/state/host_state.h"

#include "framework/state/byte_stream.h"
#include "tick_fixture.h"
#include "tests/preset_file_bytes.h"

#include <cstring>

using namespace tick_test;

namespace {

// Host streams over a byte buffer.
struct Streams {
    std::vector<std::uint8_t> data;
    std::size_t position = 0;
    clap_istream_t in{this, [](const clap_istream_t* s, void* buffer, uint64_t size) -> int64_t {
                          auto& self = *static_cast<Streams*>(s->ctx);
                          // The read copies at most the bytes that remain and advances position.
                          // Once the buffer is exhausted it returns 0.
                          const std::size_t n =
                              std::min<std::size_t>(size, self.data.size() - self.position);
                          std::memcpy(buffer, self.data.data() + self.position, n);
                          self.position += n;
                          return static_cast<int64_t>(n);
                      }};
    clap_ostream_t out{this,
                       [](const clap_ostream_t* s, const void* buffer, uint64_t size) -> int64_t {
                           auto& self = *static_cast<Streams*>(s->ctx);
                           const auto* bytes = static_cast<const std::uint8_t*>(buffer);
                           // The write appends every byte it is given and reports the full size as
                           // written.
                           self.data.insert(self.data.end(), bytes, bytes + size);
                           return static_cast<int64_t>(size);
                       }};
};

std::vector<std::uint8_t> fields_blob(const std::string& json) {
    // preset_file_bytes wraps the JSON in the byte framing that load_host_state reads, so saved
    // output can be compared with it byte for byte.
    const std::string blob = nivora::testing::preset_file_bytes(json);
    return {blob.begin(), blob.end()};
}

} // namespace

using HostStateTest = TickTest;

TEST_F(HostStateTest, ASuccessfulLoadRescansTheHostAndRefreshesTheEditor) {
    CapturedLog log("debug");
    Streams streams;
    streams.data = fields_blob(R"({"parameters":{"3":12.5,"0":null},"properties":{}})");
    ASSERT_TRUE(load_host_state(*main, streams.in).ok());
    EXPECT_EQ(base(3), 12.5);
    EXPECT_EQ(base(0), 0.5); // a saved null keeps the value
    EXPECT_TRUE(main->tick_state.state_just_loaded_by_host);
    EXPECT_EQ(host.calls, (Lines{"params.rescan:1", "request_callback"}));
    // There is one event per parameter (11). Index 7 is id 3 because of the table order noted on
    // the next line.
    ASSERT_EQ(editor->events.size(), 11u);
    EXPECT_EQ(editor->events[7].detail,
              R"({"id":3,"base":12.5,"mod":0.0})"); // table order 0, 13294, 7, 8, 9, 1, 2, 3
    EXPECT_TRUE(
        log.contains("debug vesk_plugin::shell::state: host state load (editor_open=true)"));

    // The follow-up tick tells the host nothing and clears the flag.
    activate();
    tick();
    EXPECT_EQ(drain(), Lines{});
    EXPECT_FALSE(main->tick_state.state_just_loaded_by_host);
}

TEST_F(HostStateTest, AFailedLoadLeavesTheFlagAndTheHostAlone) {
    Streams streams;
    streams.data = fields_blob(R"({"parameters":{"3":12.5},"properties":{}})");
    // Setting the first byte to 1 makes the load fail with a version error, so that byte is read
    // as the state version.
    streams.data[0] = 1;
    const auto loaded = load_host_state(*main, streams.in);
    ASSERT_FALSE(loaded.ok());
    EXPECT_EQ(loaded.error(), "Unsupported state version: must be 0");
    EXPECT_FALSE(main->tick_state.state_just_loaded_by_host);
    EXPECT_TRUE(host.calls.empty());
    // Parameter 3 keeps its default base of 5.0.
    EXPECT_EQ(base(3), 5.0);
}

TEST_F(HostStateTest, SaveAndLoadTakeOverValuesTheAudioThreadHandedBack) {
    main->parked_audio_fields->field(3).set_base(50.0);
    Streams saved;
    ASSERT_TRUE(save_host_state(*main, saved.out).ok());
    // Parameters are written in table order. 0.800000011920929 is 0.8 held in single precision and
    // widened to double.
    EXPECT_EQ(saved.data,
              fields_blob(R"({"parameters":{"0":0.5,"13294":0.0,"7":1.0,"8":0.0,"9":1.0,)"
                          R"("1":0.5,"2":0.800000011920929,"3":50.0,"4":0.0,"6":1.0,"5":0.0},)"
                          R"("properties":{}})"));

    // An automation value handed back before a load must not replace the loaded value later.
    main->parked_audio_fields->field(4).set_base(0.9);
    Streams load;
    load.data = fields_blob(R"({"parameters":{"4":-0.5},"properties":{}})");
    ASSERT_TRUE(load_host_state(*main, load.in).ok());
    tick();
    EXPECT_EQ(base(4), -0.5);
}
