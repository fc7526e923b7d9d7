/*
 * Checks the instance lifecycle through the real plug-in's entry points: which calls are refused
 * before init, during init, while inactive or after a failed activation, and where each refusal is
 * reported. With a host log, refusals become host-misbehaving records that tests compare as whole
 * lines via log_lines, after host->clear marks where the expected records start. Without a host
 * log, or when the plug-in pointer or its plugin_data is null, the same text goes to standard
 * error with a [CLAP_PLUGIN_ERROR] prefix.
 */
#include "tests/integration/plugin_fixture.h"

#include <gmock/gmock.h>

using namespace nivora::testing;
using ::testing::ElementsAre;
using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

namespace {
// Text logged for each audio-thread or processing call made while the instance is not activated.
const std::string not_active = "Plugin was not activated before calling a audio-thread method";
}

TEST_F(PluginTest, CreatedInstanceRefusesEverythingButInitAndDestroy) {
    create();
    EXPECT_EQ(plugin->get_extension(plugin, CLAP_EXT_STATE), nullptr);
    EXPECT_FALSE(plugin->activate(plugin, 48000, 1, 512));
    plugin->on_main_thread(plugin);
    const std::string text = host_misbehaving("Plugin was not properly initialized before use");
    // There is one record per refused call, in call order: get_extension, activate and
    // on_main_thread all get the same not-initialized line.
    EXPECT_THAT(log_lines(), ElementsAre(text, text, text));
}

TEST_F(PluginTest, InitTwiceIsRefused) {
    create_and_init();
    host->clear();
    // host->clear above dropped init's own records, so only the refusal of the second init should
    // remain.
    EXPECT_FALSE(plugin->init(plugin));
    EXPECT_THAT(log_lines(), ElementsAre(host_misbehaving("Plugin is already initialized")));
}

TEST_F(PluginTest, InitAsksForHostExtensionsAndAnswersGetExtensionMeanwhile) {
    create();
    const void* answered = nullptr;
    bool activated_during_init = true;
    // The hook runs while init is still querying the host (at the undo query). From inside it,
    // get_extension is answered, but activate is refused and logged.
    host->on_get_extension = [&](const std::string& id) {
        if (id != CLAP_EXT_UNDO) return;
        answered = plugin->get_extension(plugin, CLAP_EXT_AUDIO_PORTS);
        activated_during_init = plugin->activate(plugin, 48000, 1, 512);
    };
    ASSERT_TRUE(plugin->init(plugin));
    EXPECT_NE(answered, nullptr);
    EXPECT_FALSE(activated_during_init);
    EXPECT_THAT(log_lines(), ElementsAre(host_misbehaving("Host tried to call plugin function during initialization")));
    // Init asks the host for each of these extensions exactly once.
    for (const char* id : {"get_extension:clap.undo/4", "get_extension:clap.latency", "get_extension:clap.params"}) {
        EXPECT_EQ(host->count(id), 1) << id;
    }
}

TEST_F(PluginTest, ActivationRulesAndAudioThreadCallsWhileInactive) {
    create_and_init();
    host->clear();
    // There are five refused calls: start_processing, reset, stop_processing, deactivate and
    // process. The void calls still log, and process returns CLAP_PROCESS_ERROR.
    EXPECT_FALSE(plugin->start_processing(plugin));
    plugin->reset(plugin);
    plugin->stop_processing(plugin);
    plugin->deactivate(plugin);
    StereoBuffers buffers(16);
    InputEvents in;
    OutputEvents out;
    clap_process_t process = buffers.process(16, in.clap(), out.clap());
    EXPECT_EQ(plugin->process(plugin, &process), CLAP_PROCESS_ERROR);
    EXPECT_EQ(log_lines(), std::vector<std::string>(5, host_misbehaving(not_active)));

    host->clear();
    EXPECT_TRUE(plugin->activate(plugin, 48000, 1, 512));
    // A second activate without a deactivate is refused and logged, but the first activation stays
    // in force, so processing can still start.
    EXPECT_FALSE(plugin->activate(plugin, 48000, 1, 512));
    EXPECT_THAT(log_lines(), ElementsAre(host_misbehaving("Plugin was already activated")));
    EXPECT_TRUE(plugin->start_processing(plugin));
    EXPECT_NE(plugin->process(plugin, &process), CLAP_PROCESS_ERROR);
    plugin->stop_processing(plugin);
    plugin->deactivate(plugin);
    EXPECT_TRUE(plugin->activate(plugin, 44100, 0, 0)); // may activate again, max 0 is allowed
    EXPECT_EQ(host->count("latency.changed"), 0);       // latency stays 0
}

TEST_F(PluginTest, DestroyWhileActiveDeactivatesFirst) {
    create_and_init();
    ASSERT_TRUE(plugin->activate(plugin, 48000, 1, 512));
    // Destroying an active instance deactivates it on the way, with no host-log record.
    destroy();
    EXPECT_TRUE(host->logs.empty());
}

TEST_F(PluginTest, NullPluginAndNullPluginDataGoToStandardError) {
    create_and_init();
    // A copy of the plug-in struct with null plugin_data looks like an instance whose data is
    // gone. Neither this check nor the null-pointer check can reach the host, so both lines go to
    // standard error in call order.
    clap_plugin_t detached = *plugin;
    detached.plugin_data = nullptr;
    CaptureStderr();
    EXPECT_FALSE(plugin->activate(nullptr, 48000, 1, 512));
    EXPECT_EQ(plugin->get_extension(&detached, CLAP_EXT_STATE), nullptr);
    EXPECT_EQ(GetCapturedStderr(),
              "[CLAP_PLUGIN_ERROR] Plugin method was called with null clap_plugin pointer\n"
              "[CLAP_PLUGIN_ERROR] Plugin instance was already destroyed (clap_plugin.plugin_data pointer is null)\n");
    EXPECT_TRUE(host->logs.empty());
}

TEST_F(PluginTest, WithoutHostLogEveryErrorGoesToStandardError) {
    HostOptions options;
    // Without a host log, the not-activated refusal reaches standard error with the same text the
    // host log would have received.
    options.log = false;
    create_and_init(options);
    CaptureStderr();
    EXPECT_FALSE(plugin->start_processing(plugin));
    EXPECT_EQ(GetCapturedStderr(), "[CLAP_PLUGIN_ERROR] " + not_active + "\n");
}

TEST_F(PluginTest, HostWithoutGetExtensionIsTreatedAsOfferingNothing) {
    HostOptions options;
    // With no get_extension there is no host log either, so the double-activation refusal falls
    // back to standard error.
    options.get_extension = false;
    create_and_init(options);
    CaptureStderr();
    EXPECT_TRUE(plugin->activate(plugin, 48000, 32, 32));
    EXPECT_FALSE(plugin->activate(plugin, 48000, 32, 32));
    EXPECT_EQ(GetCapturedStderr(), "[CLAP_PLUGIN_ERROR] Plugin was already activated\n");
}

TEST_F(PluginTest, ExtensionTableAnswersWholeIdsOnly) {
    create_and_init();
    for (const char* id : {CLAP_EXT_AUDIO_PORTS, CLAP_EXT_NOTE_PORTS, CLAP_EXT_LATENCY}) {
        EXPECT_NE(plugin->get_extension(plugin, id), nullptr) << id;
    }
    // Ids must match whole and with the same case. Prefixes, longer ids, the empty string and a
    // different case all yield null, as does a null id.
    for (const char* id : {"clap.undo/4", "clap.latency2", "clap.laten", "", "clap.LATENCY"}) {
        EXPECT_EQ(plugin->get_extension(plugin, id), nullptr) << id;
    }
    EXPECT_EQ(plugin->get_extension(plugin, nullptr), nullptr);
    EXPECT_TRUE(host->logs.empty());
}

TEST_F(PluginTest, FailedActivationReportsTheEngineErrorAndLeavesTheInstanceReadyToRetry) {
    create_and_init();
    host->clear();
    // A zero sample rate fails the config check with its own message. 100 Hz passes that check,
    // but the engine rejects it, which gives the generic second record.
    EXPECT_FALSE(plugin->activate(plugin, 0.0, 1, 512));
    EXPECT_FALSE(plugin->activate(plugin, 100.0, 1, 512)); // too low for a 5 ms hop
    const std::string error = std::to_string(CLAP_LOG_ERROR) + ": ";
    EXPECT_THAT(log_lines(), ElementsAre(error + "invalid Nivora config: sample_rate must be finite and positive",
                                         error + "Nivora rejected the requested configuration"));
    // A failed activation leaves nothing half-active: start_processing is still refused, yet a
    // later valid activate succeeds.
    EXPECT_FALSE(plugin->start_processing(plugin)); // still inactive
    host->clear();
    EXPECT_TRUE(plugin->activate(plugin, 48000, 1, 512));
    EXPECT_TRUE(plugin->start_processing(plugin));
    EXPECT_TRUE(host->logs.empty());
}
