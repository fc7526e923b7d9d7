// Parameter values on their ways between the editor, the host and the engine, through the
// plug-in's C interface: the host drives instances created through the entry, the test plays the
// editor at the tick's message channel and looks at the engine an activation started.
#include "framework/log/logger.h"
#include "plugin/entry.h"
#include "plugin/plugin_instance.h"
#include "shell/audio_thread/audio_processor.h"
#include "shell/main_thread/main_thread.h"
#include "tests/host/event_lists.h"
#include "tests/host/test_host.h"

#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace {

using nivora::shell::EditorEvent;
using nivora::testing::InputEvents;
using nivora::testing::OutputEvents;
using nivora::testing::StereoBuffers;
using nivora::testing::TestHost;
using Lines = std::vector<std::string>;

constexpr clap_id mix = 0;
constexpr std::uint32_t block = 64;

// The editor as the tick sees it: open, keeping every event.
class RecordingEditor final : public nivora::shell::EditorHostHooks {
  public:
    explicit RecordingEditor(std::shared_ptr<std::vector<EditorEvent>> events)
        : events_(std::move(events)) {}
    bool web_view_exists() const override { return true; }
    void dispatch_event(const EditorEvent& event) override { events_->push_back(event); }

  private:
    std::shared_ptr<std::vector<EditorEvent>> events_;
};

class ValuesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(nivora::plugin::entry_init("nivora-test"));
        const auto* factory = static_cast<const clap_plugin_factory_t*>(
            nivora::plugin::entry_get_factory(CLAP_PLUGIN_FACTORY_ID));
        plugin = factory->create_plugin(factory, host.clap(),
                                        factory->get_plugin_descriptor(factory, 0)->id);
        ASSERT_TRUE(plugin->init(plugin));
        instance().main_thread->tick_state.install_editor_host(
            std::make_unique<RecordingEditor>(editor_events));
        params = static_cast<const clap_plugin_params_t*>(
            plugin->get_extension(plugin, CLAP_EXT_PARAMS));
        for (auto& channel : buffers.in) {
            for (std::size_t i = 0; i < channel.size(); ++i)
                channel[i] = 0.25f + 0.001f * static_cast<float>(i);
        }
    }
    void TearDown() override {
        plugin->destroy(plugin);
        nivora::plugin::entry_deinit();
    }

    nivora::plugin::PluginInstance& instance() {
        return *static_cast<nivora::plugin::PluginInstance*>(plugin->plugin_data);
    }
    void activate() {
        ASSERT_TRUE(plugin->activate(plugin, 48000, 1, block));
        ASSERT_TRUE(plugin->start_processing(plugin));
    }
    // The editor sets a value (and shows it); the host then runs its main-thread callback.
    void editor_sets(clap_id id, double value) {
        editor_events->push_back(nivora::shell::editor_events::parameter_value(id, value, 0.0));
        instance().main_thread->tick_state.post_editor_message(
            R"({"type":"SetParameterValue","id":)" + std::to_string(id) + R"(,"base":)" +
            std::to_string(value) + "}");
        plugin->on_main_thread(plugin);
    }
    void host_flushes(const InputEvents& in) {
        params->flush(plugin, in.clap(), received.clap());
        plugin->on_main_thread(plugin);
    }
    void host_processes(const InputEvents& in) {
        clap_process_t process = buffers.process(block, in.clap(), received.clap());
        ASSERT_NE(plugin->process(plugin, &process), CLAP_PROCESS_ERROR);
        plugin->on_main_thread(plugin);
    }
    double value(clap_id id) {
        double out = -1.0;
        EXPECT_TRUE(params->get_value(plugin, id, &out));
        return out;
    }
    std::string save() {
        const auto* state =
            static_cast<const clap_plugin_state_t*>(plugin->get_extension(plugin, CLAP_EXT_STATE));
        std::string data;
        clap_ostream_t out{&data, [](const clap_ostream_t* s, const void* buffer, uint64_t size) {
                               static_cast<std::string*>(s->ctx)->append(
                                   static_cast<const char*>(buffer), size);
                               return static_cast<int64_t>(size);
                           }};
        EXPECT_TRUE(state->save(plugin, &out));
        return data;
    }
    // The value the editor shows for `id`: the newest it set itself or was sent.
    double editor_shows(clap_id id) const {
        for (auto it = editor_events->rbegin(); it != editor_events->rend(); ++it) {
            if (it->name != "VeskPlugin__ParameterValue") continue;
            const auto detail = nlohmann::json::parse(it->detail.value_or("{}"));
            if (detail.at("id") == id) return detail.at("base").get<double>();
        }
        return -1.0;
    }
    // A fresh instance, as the fixture builds one.
    void start_over() {
        TearDown();
        received.events.clear();
        editor_events->clear();
        SetUp();
    }

    TestHost host;
    const clap_plugin_t* plugin = nullptr;
    const clap_plugin_params_t* params = nullptr;
    std::shared_ptr<std::vector<EditorEvent>> editor_events =
        std::make_shared<std::vector<EditorEvent>>();
    StereoBuffers buffers{block};
    // Every event the plug-in sent the host, in order.
    OutputEvents received;
};

// The newest value event the host received for each parameter, and "begin <id>" / "end <id>"
// counts, from a host output list.
struct HostView {
    std::map<clap_id, double> last_value;
    std::map<clap_id, int> values, open_gestures;
    explicit HostView(const OutputEvents& out) {
        for (std::size_t i = 0; i < out.events.size(); ++i) {
            const clap_event_header_t& header = out.header(i);
            if (header.type == CLAP_EVENT_PARAM_VALUE) {
                const auto e = out.as<clap_event_param_value_t>(i);
                last_value[e.param_id] = e.value;
                ++values[e.param_id];
            } else {
                const auto e = out.as<clap_event_param_gesture_t>(i);
                open_gestures[e.param_id] += header.type == CLAP_EVENT_PARAM_GESTURE_BEGIN ? 1 : -1;
            }
        }
    }
};

} // namespace

// The editor and the host both change Mix. Whatever the order, afterwards the engine, the value
// the host reads, the saved state and the editor agree on one value: the one the audio side
// applied last (an active flush applies the host's events before the editor's values, process
// the other way round). Where the editor's value is that one, it is also the host's last word.
TEST_F(ValuesTest, EditorAndHostChangesToOneValueEndAgreed) {
    struct Case {
        const char* what;
        const char* steps; // E: editor sets Mix 0, F: host flushes Mix 0.6, P: host processes it
        double settled;
        bool host_hears_it_last;
    };
    const Case cases[] = {
        {"editor, then an active flush", "EF", 0.0, true},
        {"an active flush, then the editor", "FE", 0.0, true},
        {"editor, then a block with the host's event", "EP", 0.6, false},
        {"a block with the host's event, then the editor", "PE", 0.0, true},
    };
    for (const Case& c : cases) {
        if (&c != cases) start_over();
        activate();
        InputEvents host_mix;
        host_mix.add_param_value(mix, 0.6);
        for (const char* step = c.steps; *step != '\0'; ++step) {
            if (*step == 'E') editor_sets(mix, 0.0);
            if (*step == 'F') host_flushes(host_mix);
            if (*step == 'P') host_processes(host_mix);
        }
        host_processes(InputEvents{});
        host_processes(InputEvents{});

        EXPECT_EQ(value(mix), c.settled) << c.what;
        EXPECT_NE(save().find(R"("0":)" + std::string(c.settled == 0.0 ? "0.0" : "0.6")),
                  std::string::npos)
            << c.what;
        EXPECT_EQ(editor_shows(mix), c.settled) << c.what;
        // Mix 0 plays the input itself; any other Mix does not.
        EXPECT_EQ(buffers.out[0] == buffers.in[0], c.settled == 0.0) << c.what;
        if (c.host_hears_it_last) {
            EXPECT_EQ(HostView(received).last_value[mix], c.settled) << c.what;
        }
    }
}

// A host that neither flushes nor activates while the editor makes a thousand changes is asked
// to flush once, and hears at activation one value per parameter inside balanced gestures,
// without the queue spilling.
TEST_F(ValuesTest, ChangesWhileInactiveWaitFoldedForTheHost) {
    const clap_id ids[] = {0, 13294, 7, 8, 9, 1, 2, 3, 4, 6, 5};
    std::map<clap_id, double> newest;
    for (int i = 0; i < 1000; ++i) {
        const clap_id id = ids[i % 11];
        // Inside every parameter's range, different at every step.
        const double v = id == 3 ? 1.0 + i * 0.01 : 0.0005 * i;
        editor_sets(id, v);
        newest[id] = instance().main_thread->fields.field(id).base();
    }
    EXPECT_EQ(host.count("params.request_flush"), 1);

    std::vector<std::string> warnings;
    nivora::log::configure_for_tests(
        "warn", [&](nivora::log::Level, std::string_view, std::string_view message) {
            warnings.emplace_back(message);
        });
    activate();
    host_processes(InputEvents{});
    nivora::log::configure_for_tests("warn", {});
    EXPECT_EQ(warnings, Lines{});
    EXPECT_EQ(received.events.size(), 3u * 11u);
    const HostView view(received);
    for (const clap_id id : ids) {
        EXPECT_EQ(view.values.at(id), 1) << id;
        EXPECT_EQ(view.last_value.at(id), newest[id]) << id;
        EXPECT_EQ(view.open_gestures.at(id), 0) << id;
    }
}

// Values the editor changed while the instance was inactive are where the engine starts: the
// first block runs no ramp from older values.
TEST_F(ValuesTest, ValuesChangedWhileInactiveStartTheEngineWithoutARamp) {
    activate();
    host_processes(InputEvents{});
    plugin->stop_processing(plugin);
    plugin->deactivate(plugin);
    editor_sets(8, 0.2); // Tone
    editor_sets(4, 0.5); // Decay
    editor_sets(6, 0.3); // Shimmer

    activate();
    host_processes(InputEvents{});
    const auto& smoother = instance().audio_processor->engine().handle().engine().smoother();
    for (std::uint32_t i = 0; i < nivora::engine::ParamSmoother::kCount; ++i) {
        const auto index = static_cast<nivora::engine::ParamSmoother::Index>(i);
        EXPECT_EQ(smoother.previous(index), smoother.current(index)) << i;
        EXPECT_EQ(smoother.current(index), smoother.target(index)) << i;
    }
}
