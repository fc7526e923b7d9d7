// clap.remote-controls and clap.tail through the real plug-in binary. Parameters are found by
// their names through clap.params, as a host finds them.
#include "tests/integration/plugin_fixture.h"

#include <cstdint>
#include <cstring>
#include <gmock/gmock.h>
#include <map>
#include <string>
#include <thread>
#include <vector>

using namespace nivora::testing;
using ::testing::ElementsAre;

namespace {

class ExtensionsTest : public PluginTest {
  protected:
    const clap_plugin_params_t* params() {
        return extension<clap_plugin_params_t>(CLAP_EXT_PARAMS);
    }
    const clap_plugin_tail_t* tail() { return extension<clap_plugin_tail_t>(CLAP_EXT_TAIL); }

    // Every parameter's name by id, from params get_info.
    std::map<clap_id, std::string> parameter_names() {
        std::map<clap_id, std::string> names;
        const uint32_t count = params()->count(plugin);
        for (uint32_t i = 0; i < count; ++i) {
            clap_param_info_t info{};
            EXPECT_TRUE(params()->get_info(plugin, i, &info));
            names[info.id] = info.name;
        }
        return names;
    }
    clap_id id_of(const std::string& name) {
        for (const auto& [id, text] : parameter_names()) {
            if (text == name) return id;
        }
        ADD_FAILURE() << "no parameter " << name;
        return CLAP_INVALID_ID;
    }

    void activate(double rate) {
        ASSERT_TRUE(plugin->activate(plugin, rate, 1, 256));
        ASSERT_TRUE(plugin->start_processing(plugin));
    }
    void deactivate() {
        plugin->stop_processing(plugin);
        plugin->deactivate(plugin);
    }
    // One block with `in`'s events, on a thread of its own as a host's audio thread would be.
    void block(const InputEvents& in) {
        std::thread audio([&] {
            StereoBuffers buffers(64);
            OutputEvents out;
            clap_process_t p = buffers.process(64, in.clap(), out.clap());
            EXPECT_NE(plugin->process(plugin, &p), CLAP_PROCESS_ERROR);
        });
        audio.join();
    }
    void block_setting(clap_id id, double value) {
        InputEvents in;
        in.add_param_value(id, value);
        block(in);
    }
    // Host changes while inactive: the flush runs on the main thread.
    void set_while_inactive(clap_id id, double value) {
        InputEvents in;
        in.add_param_value(id, value);
        OutputEvents out;
        params()->flush(plugin, in.clap(), out.clap());
    }
    uint32_t tail_now() { return tail()->get(plugin); }
    int changes() const { return host->tail_changes.load(); }
};

HostOptions with_tail() {
    HostOptions options;
    options.tail = true;
    return options;
}

std::string text(const char* chars, std::size_t size) {
    return std::string(chars, strnlen(chars, size));
}

} // namespace

TEST_F(ExtensionsTest, RemoteControlPagesNameTheirKnobsThroughTheParameters) {
    create_and_init();
    const auto* controls = extension<clap_plugin_remote_controls_t>(CLAP_EXT_REMOTE_CONTROLS);
    ASSERT_NE(controls, nullptr);
    EXPECT_EQ(extension<clap_plugin_remote_controls_t>(CLAP_EXT_REMOTE_CONTROLS_COMPAT), controls);
    ASSERT_EQ(controls->count(plugin), 2u);

    const std::map<clap_id, std::string> names = parameter_names();
    struct Expected {
        clap_id id;
        const char* name;
        std::vector<std::string> knobs;
    };
    const Expected expected[] = {
        {1001,
         "Reverb",
         {"Length", "Tone", "Shimmer", "Mix", "Width", "Wet Gain", "Low Cut", "High Cut"}},
        {1002, "Sparkle", {"Rate", "Decay", "Density", "", "", "", "", ""}},
    };
    for (uint32_t index = 0; index < 2; ++index) {
        SCOPED_TRACE(index);
        clap_remote_controls_page_t page;
        std::memset(&page, 0xab, sizeof page);
        ASSERT_TRUE(controls->get(plugin, index, &page));
        EXPECT_EQ(text(page.section_name, sizeof page.section_name), "Nivora");
        EXPECT_EQ(page.page_id, expected[index].id);
        EXPECT_EQ(text(page.page_name, sizeof page.page_name), expected[index].name);
        EXPECT_FALSE(page.is_for_preset);
        std::vector<std::string> knobs;
        for (clap_id id : page.param_ids) {
            if (id == CLAP_INVALID_ID) {
                knobs.emplace_back();
                continue;
            }
            const auto found = names.find(id);
            knobs.push_back(found != names.end() ? found->second : "(not a parameter)");
        }
        EXPECT_EQ(knobs, expected[index].knobs);
        // Asked again, the same page to the byte.
        clap_remote_controls_page_t again;
        std::memset(&again, 0x11, sizeof again);
        ASSERT_TRUE(controls->get(plugin, index, &again));
        EXPECT_EQ(
            std::memcmp(&page, &again, offsetof(clap_remote_controls_page_t, is_for_preset) + 1),
            0);
    }

    // Past the last page: false, and the page is left alone.
    for (uint32_t index : {2u, 3u, 1000u, UINT32_MAX}) {
        clap_remote_controls_page_t page;
        std::memset(&page, 0x5c, sizeof page);
        EXPECT_FALSE(controls->get(plugin, index, &page)) << index;
        EXPECT_EQ(static_cast<unsigned char>(page.page_name[0]), 0x5cu) << index;
    }
    EXPECT_TRUE(host->logs.empty());
    EXPECT_FALSE(controls->get(plugin, 0, nullptr));
    EXPECT_THAT(log_lines(),
                ElementsAre(host_misbehaving(
                    "Plugin method was called with null clap_remote_controls_page pointer")));

    // Another instance has the same page ids: hosts may keep them in a project.
    destroy();
    create_and_init();
    clap_remote_controls_page_t page{};
    ASSERT_TRUE(controls->get(plugin, 1, &page));
    EXPECT_EQ(page.page_id, 1002u);
}

TEST_F(ExtensionsTest, TailBeforeActivationIsTheFortyEightKilohertzFigure) {
    create_and_init(with_tail());
    ASSERT_NE(tail(), nullptr);
    EXPECT_EQ(host->count("get_extension:clap.tail"), 1);
    // Length's default is 1 s: 30 dB a second, so a little over 3 s to fall 90 dB.
    const uint32_t inactive = tail_now();
    EXPECT_GT(inactive / 48000.0, 3.0);
    EXPECT_LT(inactive / 48000.0, 3.3);
    activate(48000);
    EXPECT_EQ(tail_now(), inactive);
    block(InputEvents{});
    EXPECT_EQ(changes(), 0);
}

TEST_F(ExtensionsTest, TailFollowsTheSampleRate) {
    create_and_init(with_tail());
    const uint32_t at48 = tail_now();
    activate(96000);
    EXPECT_EQ(tail_now(), 2 * at48);
    // The answer changed with the activation: the first block says so, once.
    block(InputEvents{});
    block(InputEvents{});
    EXPECT_EQ(changes(), 1);
    deactivate();
    // Inactive, the answer stays the one of the last rate.
    EXPECT_EQ(tail_now(), 2 * at48);
    activate(44100);
    // Nearly the same time: 220-sample hops are a hair shorter than 5 ms.
    EXPECT_NEAR(tail_now() / 44100.0, at48 / 48000.0, 0.02);
    EXPECT_NE(tail_now(), 2 * at48);
    block(InputEvents{});
    EXPECT_EQ(changes(), 2);
    deactivate();
    activate(48000);
    EXPECT_EQ(tail_now(), at48);
}

TEST_F(ExtensionsTest, HostAutomationOfLengthIsReportedFromTheAudioThread) {
    create_and_init(with_tail());
    const clap_id length = id_of("Length");
    activate(48000);
    host->clear();
    const uint32_t start = tail_now();

    block_setting(length, 0.75);
    const uint32_t longer = tail_now();
    EXPECT_GT(longer, start);
    EXPECT_EQ(changes(), 1);
    block(InputEvents{});
    block_setting(length, 0.75); // the same value again
    EXPECT_EQ(changes(), 1);

    block_setting(length, 0.25);
    EXPECT_LT(tail_now(), start);
    EXPECT_EQ(changes(), 2);

    // Infinite, by value and by modulation.
    block_setting(length, 1.0);
    EXPECT_EQ(tail_now(), static_cast<uint32_t>(INT32_MAX));
    EXPECT_EQ(changes(), 3);
    block_setting(length, 0.5);
    EXPECT_EQ(tail_now(), start);
    InputEvents modulation;
    modulation.add_param_mod(length, 0.5);
    block(modulation);
    EXPECT_EQ(tail_now(), static_cast<uint32_t>(INT32_MAX));
    EXPECT_EQ(changes(), 5);

    // Every call came from the thread that ran process, none from the main thread.
    EXPECT_EQ(host->tail_changed_off_owner_thread.load(), changes());
    EXPECT_EQ(host->count("tail.changed"), 0);
}

TEST_F(ExtensionsTest, ToneTiltsTheTailAndTheOtherParametersLeaveItAlone) {
    create_and_init(with_tail());
    activate(48000);
    const uint32_t start = tail_now();
    for (const char* name : {"Mix", "Wet Gain", "Width", "Low Cut", "High Cut", "Rate", "Decay",
                             "Density", "Shimmer"}) {
        const clap_id id = id_of(name);
        clap_param_info_t info{};
        for (uint32_t i = 0; i < params()->count(plugin); ++i) {
            ASSERT_TRUE(params()->get_info(plugin, i, &info));
            if (info.id == id) break;
        }
        block_setting(id, info.max_value);
        block_setting(id, info.min_value);
        EXPECT_EQ(tail_now(), start) << name;
    }
    EXPECT_EQ(changes(), 0);
    // The brightest Tone slows the highest band down about twentyfold.
    block_setting(id_of("Tone"), 1.0);
    EXPECT_GT(tail_now(), 15u * start);
    EXPECT_EQ(changes(), 1);
}

TEST_F(ExtensionsTest, HostChangesWhileInactiveChangeTheAnswerWithoutACall) {
    create_and_init(with_tail());
    const clap_id length = id_of("Length");
    const uint32_t start = tail_now();
    set_while_inactive(length, 0.8);
    EXPECT_GT(tail_now(), start);
    set_while_inactive(length, 1.0);
    EXPECT_EQ(tail_now(), static_cast<uint32_t>(INT32_MAX));
    // clap.tail's `changed` is the audio thread's to call; there is none yet.
    EXPECT_EQ(changes(), 0);
    // Activation at the same rate keeps the answer the host could already read.
    activate(48000);
    EXPECT_EQ(tail_now(), static_cast<uint32_t>(INT32_MAX));
    block(InputEvents{});
    EXPECT_EQ(changes(), 0);
}

TEST_F(ExtensionsTest, TailWithoutTheHostsExtensionStillAnswers) {
    create_and_init();
    EXPECT_EQ(host->count("get_extension:clap.tail"), 1);
    activate(48000);
    const uint32_t start = tail_now();
    block_setting(id_of("Length"), 0.9);
    EXPECT_GT(tail_now(), start);
    EXPECT_EQ(changes(), 0);
    EXPECT_TRUE(host->logs.empty());
}
