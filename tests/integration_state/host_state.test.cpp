// The host's project save and load through the real plug-in binary.
#include "tests/integration/plugin_fixture.h"

#include <cmath>
#include <cstring>
#include <gmock/gmock.h>
#include <string>
#include <vector>

using namespace nivora::testing;
using ::testing::Contains;
using ::testing::HasSubstr;

namespace {

// Host streams over a byte buffer that move at most `step` bytes per call.
struct Streams {
    // Bytes collected by save, or bytes that load reads starting at position.
    std::vector<std::uint8_t> data;
    std::size_t position = 0;
    // Caps every read and write at this many bytes, so the plug-in must loop over short transfers;
    // with the default of 1, each call moves a single byte.
    std::size_t step = 1;
    clap_istream_t in{this, &Streams::read};
    clap_ostream_t out{this, &Streams::write};

    static int64_t CLAP_ABI read(const clap_istream_t* s, void* buffer, uint64_t size) {
        auto& self = *static_cast<Streams*>(s->ctx);
        // Takes the smallest of the request, the step and the bytes left. At the end of the data
        // this is 0, which the stream reports as its result.
        const std::size_t n =
            std::min<std::size_t>({size, self.step, self.data.size() - self.position});
        // An empty vector's data() may be null, and memcpy from null is undefined even for 0 bytes.
        if (n > 0) std::memcpy(buffer, self.data.data() + self.position, n);
        self.position += n;
        return static_cast<int64_t>(n);
    }
    static int64_t CLAP_ABI write(const clap_ostream_t* s, const void* buffer, uint64_t size) {
        auto& self = *static_cast<Streams*>(s->ctx);
        // A write accepts at most step bytes and returns how many it took, leaving the rest for
        // the caller's next call.
        const std::size_t n = std::min<std::size_t>(size, self.step);
        const auto* bytes = static_cast<const std::uint8_t*>(buffer);
        self.data.insert(self.data.end(), bytes, bytes + n);
        return static_cast<int64_t>(n);
    }
};

// Prefix for the plug-in's own error records, as opposed to host-misbehaving ones.
const std::string own_error = std::to_string(CLAP_LOG_ERROR) + ": ";

class HostStateTest : public PluginTest {
  protected:
    const clap_plugin_state_t* state() { return extension<clap_plugin_state_t>(CLAP_EXT_STATE); }
    const clap_plugin_params_t* params() {
        return extension<clap_plugin_params_t>(CLAP_EXT_PARAMS);
    }
    double value(clap_id id) {
        double v = -1;
        // Starting at -1 makes a failed get_value show up as a wrong value as well as a failed
        // expectation.
        EXPECT_TRUE(params()->get_value(plugin, id, &v));
        return v;
    }
    std::vector<std::uint8_t> save() {
        Streams streams;
        // Each save writes into fresh streams, so the returned bytes are exactly one saved state.
        EXPECT_TRUE(state()->save(plugin, &streams.out));
        return streams.data;
    }
    bool load(std::vector<std::uint8_t> blob) {
        Streams streams;
        streams.data = std::move(blob);
        // The blob is moved into fresh streams, so each load reads from byte 0.
        return state()->load(plugin, &streams.in);
    }
    // Host parameter changes while the plug-in is not activated.
    void set_while_inactive(clap_id id, double v) {
        InputEvents in;
        in.add_param_value(id, v);
        OutputEvents out;
        // Flushing while not activated is how these tests change parameters on an inactive
        // instance.
        params()->flush(plugin, in.clap(), out.clap());
        EXPECT_TRUE(out.events.empty()); // the host's own changes are not echoed back
    }
};

} // namespace

TEST_F(HostStateTest, SavedStateRestoresAFreshInstanceByteForByte) {
    create_and_init();
    set_while_inactive(3, 12.5);
    set_while_inactive(13294, -3.5);
    const std::vector<std::uint8_t> saved = save();
    // Eight bytes of version 0 come first, then an eight-byte little-endian name length, so
    // "Fields" (6 bytes) sits at bytes 16 to 21. The final eight zero bytes are the zero length
    // that ends the records.
    ASSERT_GE(saved.size(), 30u);
    EXPECT_EQ(std::vector<std::uint8_t>(saved.begin(), saved.begin() + 8),
              std::vector<std::uint8_t>(8, 0));
    EXPECT_EQ(std::string(saved.begin() + 16, saved.begin() + 22), "Fields");
    EXPECT_EQ(std::vector<std::uint8_t>(saved.end() - 8, saved.end()),
              std::vector<std::uint8_t>(8, 0));
    destroy();

    create_and_init();
    host->clear();
    ASSERT_TRUE(load(saved));
    EXPECT_EQ(value(3), 12.5);
    EXPECT_EQ(value(13294), -3.5);
    // A successful load asks the host to rescan parameter values.
    EXPECT_THAT(host->calls, Contains("params.rescan:1"));
    EXPECT_TRUE(host->logs.empty());
    // Saving the loaded instance reproduces the loaded bytes exactly.
    EXPECT_EQ(save(), saved);

    // The follow-up tick sends the host nothing for the loaded values.
    plugin->on_main_thread(plugin);
    // The main-thread tick after a load requests no parameter flush.
    EXPECT_EQ(host->count("params.request_flush"), 0);
}

TEST_F(HostStateTest, FailedLoadsAreReportedToTheHostLog) {
    create_and_init();
    // The first byte of the eight-byte version field is set to 1, so the version no longer reads
    // 0.
    std::vector<std::uint8_t> version_one(16, 0);
    version_one[0] = 1;
    struct Case {
        std::vector<std::uint8_t> blob;
        std::string log;
    };
    // The empty blob fails on its first read, which returns 0 bytes.
    const Case cases[] = {
        {{}, own_error + "Unexpected end of state data"},
        {version_one, own_error + "Unsupported state version: must be 0"},
    };
    for (const auto& c : cases) {
        host->clear();
        EXPECT_FALSE(load(c.blob));
        EXPECT_EQ(log_lines(), std::vector<std::string>{c.log});
        // Neither failure changed a value, so no rescan is requested.
        EXPECT_EQ(host->count("params.rescan:1"), 0);
    }
    host->clear();
    // Null streams are refused as host misbehaviour, with one record for each.
    EXPECT_FALSE(state()->load(plugin, nullptr));
    EXPECT_FALSE(state()->save(plugin, nullptr));
    EXPECT_EQ(log_lines(),
              (std::vector<std::string>{
                  host_misbehaving("Plugin method was called with null clap_istream pointer"),
                  host_misbehaving("Plugin method was called with null clap_ostream pointer")}));
}

TEST_F(HostStateTest, AutomationTheAudioThreadReceivedIsSaved) {
    create_and_init();
    ASSERT_TRUE(plugin->activate(plugin, 48000, 1, 256));
    ASSERT_TRUE(plugin->start_processing(plugin));
    StereoBuffers buffers(64);
    InputEvents in;
    // This change reaches only the audio thread, through the process call below.
    in.add_param_value(3, 20.0);
    OutputEvents out;
    clap_process_t p = buffers.process(64, in.clap(), out.clap());
    ASSERT_NE(plugin->process(plugin, &p), CLAP_PROCESS_ERROR);
    // No on_main_thread in between: the save itself takes the value over.
    const std::vector<std::uint8_t> saved = save();
    const std::string text(saved.begin(), saved.end());
    // The Fields payload stores values as JSON text keyed by id, so the automated value shows up
    // in the raw bytes.
    EXPECT_THAT(text, HasSubstr(R"("3":20.0)"));
    EXPECT_EQ(value(3), 20.0);
}

// A load that fails after the Fields domain keeps its values (there is no rollback): the host is
// asked to read them again, as after a successful load.
TEST_F(HostStateTest, AFailedLoadThatChangedValuesAsksTheHostToRescan) {
    create_and_init();
    // Appends a length as eight little-endian bytes, the form the state uses for name and payload
    // lengths.
    const auto put_length = [](std::vector<std::uint8_t>& blob, std::uint64_t value) {
        for (int i = 0; i < 8; ++i)
            blob.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    };
    const auto record = [&](std::vector<std::uint8_t>& blob, const std::string& name,
                            const std::string& payload) {
        put_length(blob, name.size());
        blob.insert(blob.end(), name.begin(), name.end());
        put_length(blob, payload.size());
        blob.insert(blob.end(), payload.begin(), payload.end());
    };
    std::vector<std::uint8_t> fields_only(8, 0);
    // A zero version, then one Fields record that sets id 3 to 12.5, with no zero-length record to
    // end the list.
    record(fields_only, "Fields", R"({"parameters":{"3":12.5},"properties":{}})");
    std::vector<std::uint8_t> empty_history = fields_only;
    record(empty_history, "Undo", std::string(16, '\0')); // head 0, no step
    // The zero length ends this blob properly, so its failure comes from the Undo payload, not
    // from a missing terminator.
    put_length(empty_history, 0);

    struct Case {
        const char* what;
        std::vector<std::uint8_t> blob;
        double rate;
    };
    const Case cases[] = {
        {"no terminator", fields_only, 12.5},
        {"an Undo domain without steps", empty_history, 12.5},
    };
    for (const Case& c : cases) {
        // Each case starts from 5.0, so reading 12.5 afterwards shows the Fields domain was
        // applied before the load failed.
        set_while_inactive(3, 5.0);
        host->clear();
        EXPECT_FALSE(load(c.blob)) << c.what;
        EXPECT_EQ(value(3), c.rate) << c.what;
        EXPECT_EQ(host->count("params.rescan:1"), 1) << c.what;
    }
}

// -0.0 equals 0.0: it must not reach the value, its text or the saved state, where it would
// break the byte-for-byte round trip.
TEST_F(HostStateTest, NegativeZeroFromTheHostIsZero) {
    create_and_init();
    set_while_inactive(4, 0.5);
    // -0.0 compares equal to 0.0, so only signbit tells the stored value apart.
    set_while_inactive(4, -0.0);
    const double decay = value(4);
    EXPECT_EQ(decay, 0.0);
    EXPECT_FALSE(std::signbit(decay));
    char text[64] = {};
    // The text for -0.0 must read "0%", with no sign.
    ASSERT_TRUE(params()->value_to_text(plugin, 4, -0.0, text, sizeof text));
    EXPECT_STREQ(text, "0%");
    const std::vector<std::uint8_t> saved = save();
    EXPECT_THAT(std::string(saved.begin(), saved.end()), HasSubstr(R"("4":0.0)"));

    destroy();
    create_and_init();
    ASSERT_TRUE(load(saved));
    // Saving after the reload must give the same bytes as the state that was loaded.
    EXPECT_EQ(save(), saved);
}
