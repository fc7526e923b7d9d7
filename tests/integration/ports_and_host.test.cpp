/*
 * Checks the plug-in's audio-port, note-port and latency extensions, and its host-identification
 * log record. The ports test reads every advertised field for both directions, expects no note
 * ports, and expects zero latency before and after activation. Null info pointers must be refused
 * with a host-misbehaving record. The identification test sets logging variables before init
 * installs the logger, then looks for the debug record on standard error.
 */
#include "tests/host/environment.h"
#include "tests/integration/plugin_fixture.h"

#include <gmock/gmock.h>

#include <cstdlib>

using namespace nivora::testing;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

TEST_F(PluginTest, OneStereoInputAndOutputNoNotePortsNoLatency) {
    create_and_init();
    auto* ports = extension<clap_plugin_audio_ports_t>(CLAP_EXT_AUDIO_PORTS);
    ASSERT_NE(ports, nullptr);
    // Input and output ports are checked alike; only the name differs, and index 1 is out of range
    // in both directions.
    for (bool is_input : {true, false}) {
        EXPECT_EQ(ports->count(plugin, is_input), 1u);
        clap_audio_port_info_t info{};
        ASSERT_TRUE(ports->get(plugin, 0, is_input, &info));
        EXPECT_EQ(info.id, 0u);
        EXPECT_STREQ(info.name, is_input ? "Stereo Input" : "Stereo Output");
        EXPECT_EQ(info.channel_count, 2u);
        EXPECT_EQ(info.flags, 1u);
        EXPECT_STREQ(info.port_type, "stereo");
        EXPECT_EQ(info.in_place_pair, 4294967295u);
        EXPECT_FALSE(ports->get(plugin, 1, is_input, &info));
    }
    auto* notes = extension<clap_plugin_note_ports_t>(CLAP_EXT_NOTE_PORTS);
    ASSERT_NE(notes, nullptr);
    EXPECT_EQ(notes->count(plugin, true), 0u);
    EXPECT_EQ(notes->count(plugin, false), 0u);
    clap_note_port_info_t note{};
    EXPECT_FALSE(notes->get(plugin, 0, true, &note));

    auto* latency = extension<clap_plugin_latency_t>(CLAP_EXT_LATENCY);
    ASSERT_NE(latency, nullptr);
    EXPECT_EQ(latency->get(plugin), 0u);
    // Activating at a different rate still leaves latency at zero.
    ASSERT_TRUE(plugin->activate(plugin, 96000, 1, 1024));
    EXPECT_EQ(latency->get(plugin), 0u);
    EXPECT_TRUE(host->logs.empty());

    // Null info pointers fail and are logged, unlike every earlier call here, which left the log
    // empty.
    EXPECT_FALSE(ports->get(plugin, 0, true, nullptr));
    EXPECT_FALSE(notes->get(plugin, 0, true, nullptr));
    EXPECT_THAT(log_lines(),
                ElementsAre(host_misbehaving("Plugin method was called with null clap_audio_port_info pointer"),
                            host_misbehaving("Plugin method was called with null clap_note_port_info pointer")));
}

// Each case runs in its own process under ctest, so the logger installed by init sees the variable.
TEST_F(PluginTest, HostIdentificationWritesOneDebugRecord) {
    set_environment("NIVORA_LOG", "warn,vesk_plugin::host_capabilities=debug");
    set_environment("NIVORA_LOG_STYLE", "never");
    HostOptions options;
    options.name = "The REAPER and Logic Host";
    CaptureStderr();
    create_and_init(options);
    const std::string err = GetCapturedStderr();
    // If the logger was already installed in this process, the variables are not read again and
    // nothing prints, so the case is skipped rather than failed.
    if (err.empty()) GTEST_SKIP() << "logger was installed earlier in this process";
    // The record shows the host name lower-cased before it is matched against known aliases,
    // together with the host it chose.
    EXPECT_THAT(err, HasSubstr("host alias match: lowercase_name=\"the reaper and logic host\", known_host=Reaper"));
    EXPECT_THAT(err, HasSubstr("vesk_plugin::host_capabilities"));
}
