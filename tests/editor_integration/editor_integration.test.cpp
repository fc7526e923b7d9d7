// The editor through the plug-in's C interface: a host creates, sizes and opens the editor
// (on a fake web view), the document asks for the state and changes a parameter, and the host
// receives the gesture and value events through process or flush.
#include "platform/fake/fake_web_view.h"
#include "plugin/entry.h"
#include "shell/gui/editor_platform.h"
#include "shell/main_thread/tick.h"
#include "tests/host/event_lists.h"
#include "tests/host/test_host.h"

#include <cstdlib>
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace gui = nivora::shell::gui;
using nivora::testing::HostOptions;
using nivora::testing::InputEvents;
using nivora::testing::OutputEvents;
using nivora::testing::StereoBuffers;
using nivora::testing::TestHost;
using ::testing::ElementsAre;
using Lines = std::vector<std::string>;

// Pulls the event name out of each dispatched script. The name starts 17 characters after the
// found position, which is the length of "new CustomEvent('", and runs to the next quote. So
// "window.dispatchEvent(new CustomEvent('VeskPlugin__AudioState', ..." gives
// "VeskPlugin__AudioState". Scripts without the marker are skipped.
Lines event_names(const Lines& scripts) {
    Lines names;
    for (const std::string& script : scripts) {
        const auto start = script.find("new CustomEvent('");
        if (start == std::string::npos) continue;
        const auto from = start + 17;
        names.push_back(script.substr(from, script.find('\'', from) - from));
    }
    return names;
}

// "begin 0", "value 0 0.25", "end 0" for the parameter events in a host output list.
Lines describe(const OutputEvents& out) {
    Lines lines;
    for (std::size_t i = 0; i < out.events.size(); ++i) {
        const auto& header = out.header(i);
        if (header.type == CLAP_EVENT_PARAM_VALUE) {
            const auto e = out.as<clap_event_param_value_t>(i);
            std::string value = std::to_string(e.value);
            // Trailing zeros and then a bare point are dropped: 0.25 prints as 0.250000 and
            // becomes 0.25, 12.5 prints as 12.500000 and becomes 12.5, and 0.0 becomes "0." and
            // then "0".
            value.erase(value.find_last_not_of('0') + 1);
            if (value.back() == '.') value.pop_back();
            lines.push_back("value " + std::to_string(e.param_id) + " " + value);
        } else if (header.type == CLAP_EVENT_PARAM_GESTURE_BEGIN ||
                   header.type == CLAP_EVENT_PARAM_GESTURE_END) {
            const auto e = out.as<clap_event_param_gesture_t>(i);
            lines.push_back((header.type == CLAP_EVENT_PARAM_GESTURE_BEGIN ? "begin " : "end ") +
                            std::to_string(e.param_id));
        }
    }
    return lines;
}

class EditorIntegrationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp fills in the XXXXXX in place, so each test gets its own directory; it becomes
        // XDG_CONFIG_HOME and TearDown removes it.
        std::string pattern = (fs::temp_directory_path() / "nivora-editor-XXXXXX").string();
        config_home = ::mkdtemp(pattern.data());
        ASSERT_EQ(::setenv("XDG_CONFIG_HOME", config_home.c_str(), 1), 0);
        // The fake platform is installed before the plug-in is created. Views made by the editor
        // are recorded in backend, and URLs the editor asks to open are recorded in opened.
        gui::EditorPlatform platform;
        platform.backend = backend;
        platform.windows = std::make_shared<gui::ParentWindowServices>();
        platform.make_input = [](const clap_host_t*) {
            return std::make_unique<gui::EditorInput>();
        };
        platform.open_url = [this](const std::string& url) -> nivora::Result<nivora::Unit> {
            opened.push_back(url);
            return nivora::Unit{};
        };
        gui::set_editor_platform_for_tests(platform);

        HostOptions options;
        options.gui = true;
        options.timer_support = true;
        host = std::make_unique<TestHost>(options);
        ASSERT_TRUE(nivora::plugin::entry_init("nivora-test"));
        const auto* factory = static_cast<const clap_plugin_factory_t*>(
            nivora::plugin::entry_get_factory(CLAP_PLUGIN_FACTORY_ID));
        ASSERT_NE(factory, nullptr);
        plugin = factory->create_plugin(factory, host->clap(),
                                        factory->get_plugin_descriptor(factory, 0)->id);
        ASSERT_NE(plugin, nullptr);
        ASSERT_TRUE(plugin->init(plugin));
        gui_ext =
            static_cast<const clap_plugin_gui_t*>(plugin->get_extension(plugin, CLAP_EXT_GUI));
        timer_ext = static_cast<const clap_plugin_timer_support_t*>(
            plugin->get_extension(plugin, CLAP_EXT_TIMER_SUPPORT));
        params_ext = static_cast<const clap_plugin_params_t*>(
            plugin->get_extension(plugin, CLAP_EXT_PARAMS));
        ASSERT_TRUE(gui_ext && timer_ext && params_ext);
        // Calls made while creating and initialising are dropped, so each test counts only its
        // own.
        host->clear();
    }

    void TearDown() override {
        // The instance is destroyed before entry_deinit. A test that destroys it itself sets
        // plugin to null so it is not destroyed twice.
        if (plugin != nullptr) plugin->destroy(plugin);
        nivora::plugin::entry_deinit();
        gui::set_editor_platform_for_tests(std::nullopt);
        ::unsetenv("XDG_CONFIG_HOME");
        std::error_code ignored;
        fs::remove_all(config_home, ignored);
    }

    // The host's sequence for an embedded editor, checking each step and the 979 × 424 size. 0x42
    // is passed as the parent window; the refused-calls test shows that a zero parent is rejected.
    // Returns the view the backend made last.
    nivora::platform::FakeWebViewRecord& open_editor() {
        EXPECT_TRUE(gui_ext->is_api_supported(plugin, CLAP_WINDOW_API_X11, false));
        EXPECT_TRUE(gui_ext->create(plugin, CLAP_WINDOW_API_X11, false));
        EXPECT_TRUE(gui_ext->set_scale(plugin, 1.0));
        uint32_t width = 0, height = 0;
        EXPECT_TRUE(gui_ext->get_size(plugin, &width, &height));
        EXPECT_EQ(width, 979u);
        EXPECT_EQ(height, 424u);
        clap_window_t window{};
        window.api = CLAP_WINDOW_API_X11;
        window.x11 = 0x42;
        EXPECT_TRUE(gui_ext->set_parent(plugin, &window));
        EXPECT_TRUE(gui_ext->show(plugin));
        return backend->last_view();
    }

    void post(nivora::platform::FakeWebViewRecord& view, const std::string& text) {
        view.post_message(text);
    }

    fs::path config_home;
    std::shared_ptr<nivora::platform::FakeWebViewBackend> backend =
        std::make_shared<nivora::platform::FakeWebViewBackend>();
    Lines opened;
    std::unique_ptr<TestHost> host;
    const clap_plugin_t* plugin = nullptr;
    const clap_plugin_gui_t* gui_ext = nullptr;
    const clap_plugin_timer_support_t* timer_ext = nullptr;
    const clap_plugin_params_t* params_ext = nullptr;
};

TEST_F(EditorIntegrationTest, TheDocumentStartsWithItsStateAndGetsTheFullPushOnRequest) {
    auto& view = open_editor();
    const Lines& scripts = view.config.init_scripts;
    // The state arrives in the init scripts: the first sets window.VeskPlugin__InitialState and
    // ends with StatePushed. Opening the editor also registers a 16 ms host timer.
    ASSERT_EQ(scripts.size(), 6u);
    EXPECT_THAT(scripts[0],
                ::testing::StartsWith(
                    "window.VeskPlugin__InitialState = [{\"name\":\"VeskPlugin__Transport\""));
    EXPECT_THAT(scripts[0], ::testing::EndsWith("{\"name\":\"VeskPlugin__StatePushed\"}];"));
    EXPECT_EQ(scripts[4], "const VeskPlugin__KeyPressForwardingEnabled = true");
    EXPECT_THAT(host->calls, ::testing::Contains("timer.register:16"));

    host->clear();
    // RequestState only asks for a callback. The full push is written on the following
    // on_main_thread: transport, display scale, 11 parameter values, audio state, and StatePushed
    // last.
    post(view, R"({"type":"RequestState"})");
    EXPECT_EQ(host->count("request_callback"), 1);
    plugin->on_main_thread(plugin);
    const Lines names = event_names(view.scripts);
    ASSERT_GE(names.size(), 15u);
    EXPECT_EQ(names.front(), "VeskPlugin__Transport");
    EXPECT_EQ(names[1], "VeskPlugin__DisplayScale");
    EXPECT_EQ(std::count(names.begin(), names.end(), "VeskPlugin__ParameterValue"), 11);
    EXPECT_EQ(names[names.size() - 2], "VeskPlugin__AudioState");
    EXPECT_EQ(names.back(), "VeskPlugin__StatePushed");
}

TEST_F(EditorIntegrationTest, AKnobDragInTheEditorReachesTheHostThroughProcess) {
    ASSERT_TRUE(plugin->activate(plugin, 48000, 1, 256));
    ASSERT_TRUE(plugin->start_processing(plugin));
    auto& view = open_editor();
    // Opening dispatches no events, because the state went into the init scripts.
    EXPECT_THAT(event_names(view.scripts), ::testing::IsEmpty());

    post(view, R"({"type":"BeginParameterGesture","id":0})");
    post(view, R"({"type":"SetParameterValue","id":0,"base":0.25})");
    post(view, R"({"type":"EndParameterGesture","id":0})");
    // The three messages together produce a single flush request.
    plugin->on_main_thread(plugin);
    EXPECT_EQ(host->count("params.request_flush"), 1);

    StereoBuffers buffers(64);
    InputEvents in;
    OutputEvents out;
    // While processing, the pending gesture reaches the host as output events of the next process
    // call, in begin, value, end order, and get_value then reads the new value.
    clap_process_t process = buffers.process(64, in.clap(), out.clap());
    ASSERT_NE(plugin->process(plugin, &process), CLAP_PROCESS_ERROR);
    EXPECT_THAT(describe(out), ElementsAre("begin 0", "value 0 0.25", "end 0"));
    double value = 0.0;
    ASSERT_TRUE(params_ext->get_value(plugin, 0, &value));
    EXPECT_EQ(value, 0.25);

    plugin->stop_processing(plugin);
    view.scripts.clear();
    // Deactivating tells the open document that audio has stopped.
    plugin->deactivate(plugin);
    EXPECT_THAT(
        view.scripts,
        ElementsAre(
            R"(window.dispatchEvent(new CustomEvent('VeskPlugin__AudioState', {"detail":{"activated":false}})))"));
}

TEST_F(EditorIntegrationTest, AChangeWhileInactiveReachesTheHostThroughFlush) {
    auto& view = open_editor();
    // A value set without gesture messages is still wrapped in begin and end for the host; while
    // the instance is inactive, params.flush delivers it.
    post(view, R"({"type":"SetParameterValue","id":3,"base":12.5})");
    plugin->on_main_thread(plugin);
    InputEvents in;
    OutputEvents out;
    params_ext->flush(plugin, in.clap(), out.clap());
    EXPECT_THAT(describe(out), ElementsAre("begin 3", "value 3 12.5", "end 3"));
}

// Some hosts ask for nothing but the timer: their request_callback never leads to an
// on_main_thread (the test host's never does by itself).
TEST_F(EditorIntegrationTest, AKnobDragReachesAHostThatNeverCallsBackOnTheMainThread) {
    ASSERT_TRUE(plugin->activate(plugin, 48000, 1, 256));
    ASSERT_TRUE(plugin->start_processing(plugin));
    auto& view = open_editor();
    post(view, R"({"type":"BeginParameterGesture","id":0})");
    post(view, R"({"type":"SetParameterValue","id":0,"base":0.25})");
    post(view, R"({"type":"EndParameterGesture","id":0})");
    StereoBuffers buffers(64);
    // Runs one 64-frame block with fresh event lists and returns the parameter events it produced.
    const auto process_block = [&] {
        InputEvents in;
        OutputEvents out;
        clap_process_t process = buffers.process(64, in.clap(), out.clap());
        EXPECT_NE(plugin->process(plugin, &process), CLAP_PROCESS_ERROR);
        return describe(out);
    };
    // A few timer periods pass first: a host that does call back gets the chance to.
    for (int fire = 1; fire < nivora::shell::timer_fires_without_callback; ++fire) {
        timer_ext->on_timer(plugin, 1);
        EXPECT_THAT(process_block(), ::testing::IsEmpty()) << "fire " << fire;
    }
    timer_ext->on_timer(plugin, 1);
    EXPECT_THAT(process_block(), ElementsAre("begin 0", "value 0 0.25", "end 0"));
    double value = 0.0;
    ASSERT_TRUE(params_ext->get_value(plugin, 0, &value));
    EXPECT_EQ(value, 0.25);

    // Another timer's fires are not the editor's and count for nothing.
    post(view, R"({"type":"SetParameterValue","id":0,"base":0.5})");
    // Fires of timer id 77 leave the change to 0.5 undelivered.
    for (int fire = 0; fire < 10; ++fire)
        timer_ext->on_timer(plugin, 77);
    EXPECT_THAT(process_block(), ::testing::IsEmpty());
    plugin->stop_processing(plugin);
}

TEST_F(EditorIntegrationTest,
       TheHostTimerPumpsAndDestroyingTheInstanceWithAnOpenEditorTearsItDown) {
    auto& view = open_editor();
    timer_ext->on_timer(plugin, 1);
    // Each fire of the editor's timer pumps the view once.
    EXPECT_EQ(backend->pump_count, 1u);
    // Navigation away is refused, and the URL is passed to the platform's open_url instead.
    EXPECT_FALSE(view.navigate("https://vesk.audio"));
    EXPECT_THAT(opened, ElementsAre("https://vesk.audio"));

    host->clear();
    // Destroying the instance with the editor still open removes its view and unregisters its
    // timer.
    plugin->destroy(plugin); // the host never called gui destroy
    plugin = nullptr;
    EXPECT_EQ(backend->live_count(), 0u);
    EXPECT_THAT(host->calls, ::testing::Contains("timer.unregister:1"));
}

TEST_F(EditorIntegrationTest, RefusedCallsReachTheHostLogWithTheirTexts) {
    // Each refused call logs one message, in call order: a zero scale, a null parent window, and a
    // null height pointer to adjust_size. The first is logged with severity host misbehaving.
    EXPECT_FALSE(gui_ext->set_scale(plugin, 0.0));
    clap_window_t window{};
    window.api = CLAP_WINDOW_API_X11;
    window.x11 = 0;
    EXPECT_TRUE(gui_ext->create(plugin, CLAP_WINDOW_API_X11, false));
    EXPECT_FALSE(gui_ext->set_parent(plugin, &window));
    uint32_t width = 0;
    EXPECT_FALSE(gui_ext->adjust_size(plugin, &width, nullptr));
    ASSERT_EQ(host->logs.size(), 3u);
    EXPECT_EQ(host->logs[0].severity, CLAP_LOG_HOST_MISBEHAVING);
    EXPECT_EQ(host->logs[0].message, "GUI scale factor must be finite and positive");
    EXPECT_EQ(host->logs[1].message, "Host provided a null X11 parent window");
    EXPECT_EQ(host->logs[2].message, "Plugin method was called with null uint32_t pointer");
}

// An open editor's spectra cost the audio thread a frame per hop and the host nothing: no
// callback request per frame (the host timer collects them). Hidden, there are none to collect
// and the document is told to stop; shown again, both resume.
TEST_F(EditorIntegrationTest, HidingTheEditorStopsItsSpectraAndShowingResumesThem) {
    ASSERT_TRUE(plugin->activate(plugin, 48000, 1, 256));
    ASSERT_TRUE(plugin->start_processing(plugin));
    auto& view = open_editor();
    StereoBuffers buffers(256);
    // Every seventh sample of each channel is 0.5, so the spectra have content to show.
    for (auto& channel : buffers.in)
        for (std::size_t i = 0; i < channel.size(); ++i) channel[i] = (i % 7 == 0) ? 0.5f : 0.0f;
    const auto play = [&](int blocks) {
        for (int b = 0; b < blocks; ++b) {
            InputEvents in;
            OutputEvents out;
            clap_process_t process = buffers.process(256, in.clap(), out.clap());
            ASSERT_NE(plugin->process(plugin, &process), CLAP_PROCESS_ERROR);
        }
    };
    // The body is "null" when no spectrum frame is waiting.
    const auto fetch = [&] { return view.request("GET", "spectrum://localhost/fetch").body; };

    host->clear();
    play(8); // about eight hops
    // Spectra collect for fetch without any callback request.
    EXPECT_EQ(host->count("request_callback"), 0);
    EXPECT_NE(fetch(), "null");

    view.scripts.clear();
    play(2);
    // Hiding dispatches Visibility false and drops whatever was waiting, and later blocks add
    // nothing. A second hide dispatches nothing.
    EXPECT_TRUE(gui_ext->hide(plugin));
    EXPECT_EQ(view.scripts,
              Lines{R"(window.dispatchEvent(new CustomEvent('VeskPlugin__Visibility', {"detail":{"visible":false}})))"});
    EXPECT_EQ(fetch(), "null"); // what waited at the hide is gone
    play(8);
    EXPECT_EQ(fetch(), "null");
    EXPECT_TRUE(gui_ext->hide(plugin)); // again: nothing more to say
    EXPECT_EQ(view.scripts.size(), 1u);

    // Showing dispatches Visibility true, spectra return, and still no callback is requested.
    EXPECT_TRUE(gui_ext->show(plugin));
    EXPECT_EQ(event_names(view.scripts), (Lines{"VeskPlugin__Visibility", "VeskPlugin__Visibility"}));
    EXPECT_THAT(view.scripts.back(), ::testing::HasSubstr(R"({"visible":true})"));
    play(8);
    EXPECT_NE(fetch(), "null");
    EXPECT_EQ(host->count("request_callback"), 0);
    plugin->stop_processing(plugin);
}

// A view made while the host keeps the editor hidden starts stopped.
TEST_F(EditorIntegrationTest, AViewMadeWhileHiddenStartsWithItsPictureStopped) {
    EXPECT_TRUE(gui_ext->create(plugin, CLAP_WINDOW_API_X11, false));
    // A hide between create and set_parent puts visible:false into the initial state, just before
    // StatePushed.
    EXPECT_TRUE(gui_ext->hide(plugin));
    clap_window_t window{};
    window.api = CLAP_WINDOW_API_X11;
    window.x11 = 0x42;
    EXPECT_TRUE(gui_ext->set_parent(plugin, &window));
    const std::string& initial = backend->last_view().config.init_scripts.at(0);
    EXPECT_THAT(initial, ::testing::HasSubstr(
                             R"({"name":"VeskPlugin__Visibility","detail":{"visible":false}},{"name":"VeskPlugin__StatePushed"}])"));
    // The next create starts shown.
    gui_ext->destroy(plugin);
    EXPECT_TRUE(gui_ext->create(plugin, CLAP_WINDOW_API_X11, false));
    EXPECT_TRUE(gui_ext->set_parent(plugin, &window));
    EXPECT_THAT(backend->last_view().config.init_scripts.at(0),
                ::testing::Not(::testing::HasSubstr("VeskPlugin__Visibility")));
}

} // namespace
