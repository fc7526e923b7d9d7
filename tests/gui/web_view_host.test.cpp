/*
 * Tests the web view the editor opens in, starting with what the view is configured with when the
 * host sets a parent. They cover the scripts that raise document events, and how errors, state
 * requests and stray text from the document reach the tick. They also cover which addresses leave
 * for the browser, how the spectrum protocol answers and how frames become JSON. Finally they
 * check how set_parent, destroy and create fail or replace a view. Most tests call start(), open
 * the editor, then post messages or call tick() and read the scripts the view was sent.
 */
#include "gui_fixture.h"
#include "shell/gui/custom_protocol.h"
#include "shell/gui/web_view_scripts.h"
#include "ui/editor_document.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <fstream>
#include <gmock/gmock.h>
#include <limits>

using namespace gui_test;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

// The events a script list raises, by name, in order.
Lines event_names(const Lines& scripts) {
    Lines names;
    for (const std::string& script : scripts) {
        // Finds each "new CustomEvent('" and takes the name up to the next single quote, 17 being
        // that marker's length. Scripts without the marker are skipped, including those whose name
        // is written in double quotes.
        const auto start = script.find("new CustomEvent('");
        if (start == std::string::npos) continue;
        const auto from = start + 17;
        names.push_back(script.substr(from, script.find('\'', from) - from));
    }
    return names;
}

// The event order of one full state push: transport, display scale, one value per parameter
// (eleven here), audio state, then the StatePushed marker.
const Lines full_push = {
    "VeskPlugin__Transport",      "VeskPlugin__DisplayScale",   "VeskPlugin__ParameterValue",
    "VeskPlugin__ParameterValue", "VeskPlugin__ParameterValue", "VeskPlugin__ParameterValue",
    "VeskPlugin__ParameterValue", "VeskPlugin__ParameterValue", "VeskPlugin__ParameterValue",
    "VeskPlugin__ParameterValue", "VeskPlugin__ParameterValue", "VeskPlugin__ParameterValue",
    "VeskPlugin__ParameterValue", "VeskPlugin__AudioState",     "VeskPlugin__StatePushed",
};

} // namespace

TEST_F(GuiTest, TheViewGetsTheDocumentAndTheInitializationScriptsInOrder) {
    start();
    auto& view = open_editor(0x42);
    const auto& config = view.config;
    // The view is built on the host's parent, with the editor document and the "spectrum"
    // protocol.
    EXPECT_EQ(config.parent_window, 0x42u);
    EXPECT_EQ(config.html, nivora::ui::editor_document());
    EXPECT_EQ(config.custom_protocol, "spectrum");
    // The data folder sits under the config home and exists before the view is built.
    EXPECT_EQ(config.data_folder, config_home.path() / "Vesk Audio" / "Nivora" / "webview");
    EXPECT_TRUE(fs::is_directory(config.data_folder));
    // The bounds are the editor's physical size at scale 1: 979 x round(423.5) = 424.
    EXPECT_EQ(config.bounds.width, 979u);
    EXPECT_EQ(config.bounds.height, 424u);

    const Lines& scripts = config.init_scripts;
    // Order: initial state, send script, protocol address function, undo flag, key forwarding
    // flag, build info.
    ASSERT_EQ(scripts.size(), 6u);
    // The initial state is the same event list as a full push, written as a JSON array of name and
    // detail objects; only its start and end are checked.
    EXPECT_THAT(scripts[0],
                StartsWith("window.VeskPlugin__InitialState = [{\"name\":\"VeskPlugin__Transport\","
                           "\"detail\":{\"tempo\":120.0}},{\"name\":\"VeskPlugin__DisplayScale\","
                           "\"detail\":{\"value\":11.0}},{\"name\":\"VeskPlugin__ParameterValue\","
                           "\"detail\":{\"id\":0,"));
    EXPECT_THAT(scripts[0],
                HasSubstr("{\"name\":\"VeskPlugin__AudioState\",\"detail\":{\"activated\":false}},"
                          "{\"name\":\"VeskPlugin__StatePushed\"}];"));
    EXPECT_EQ(scripts[1], nivora::ui::send_script());
    EXPECT_EQ(scripts[2], "function VeskPlugin__customProtocolUrl(protocol) { return protocol + "
                          "\"://localhost/fetch\"; }");
    EXPECT_EQ(scripts[3], "const VeskPlugin__HasHostUndoExtension = false");
    EXPECT_EQ(scripts[4], "const VeskPlugin__KeyPressForwardingEnabled = true");
    // Version and plugin format are fixed, while build date, profile and target are only checked
    // to be present, in that order.
    EXPECT_THAT(
        scripts[5],
        StartsWith(
            "const VeskPlugin__Info__Version = \"1.0.1\";const VeskPlugin__Info__BuildDate = \""));
    EXPECT_THAT(scripts[5], HasSubstr("\";const VeskPlugin__Info__BuildProfile = \""));
    EXPECT_THAT(scripts[5], HasSubstr("\";const VeskPlugin__Info__BuildTarget = \""));
    EXPECT_THAT(scripts[5],
                testing::EndsWith("\";const VeskPlugin__Info__PluginFormat = \"CLAP\";"));
}

TEST_F(GuiTest, TheUndoConstantFollowsTheHostsUndoExtension) {
    auto options = gui_host();
    options.undo = true;
    start(options);
    // Setting options.undo turns the fourth script's constant to true.
    EXPECT_EQ(open_editor().config.init_scripts[3],
              "const VeskPlugin__HasHostUndoExtension = true");
}

TEST(WebViewScripts, TheProtocolAddressFunctionFollowsTheBackendsForm) {
    EXPECT_EQ(gui::custom_protocol_url_script("spectrum", "http://spectrum.localhost/fetch"),
              "function VeskPlugin__customProtocolUrl(protocol) { return \"http://\" + protocol + "
              "\".localhost/fetch\"; }");
    // A backend address that starts with the protocol name yields the <protocol>://localhost/fetch
    // form.
    EXPECT_EQ(gui::custom_protocol_url_script("spectrum", "spectrum://localhost/fetch"),
              "function VeskPlugin__customProtocolUrl(protocol) { return protocol + "
              "\"://localhost/fetch\"; }");
}

TEST(WebViewScripts, EventsAreRaisedWithExactlyTheseScripts) {
    // A detail is wrapped as {"detail":...}; without one, the CustomEvent gets no second argument.
    EXPECT_EQ(
        gui::dispatch_event_script({"VeskPlugin__Error", R"({"id":0,"message":"Boom"})"}),
        R"(window.dispatchEvent(new CustomEvent('VeskPlugin__Error', {"detail":{"id":0,"message":"Boom"}})))");
    EXPECT_EQ(gui::dispatch_event_script({"VeskPlugin__StatePushed", std::nullopt}),
              "window.dispatchEvent(new CustomEvent('VeskPlugin__StatePushed'))");
    // A name that is not a plain identifier cannot end the string it sits in.
    EXPECT_EQ(gui::dispatch_event_script({"a'); alert(1); ('", std::nullopt}),
              R"(window.dispatchEvent(new CustomEvent("a'); alert(1); ('")))");
}

TEST_F(GuiTest, AnErrorPushedWhileClosedIsInTheInitialStateUntilAcknowledged) {
    start();
    // Pushed while closed, so there is no view to send a script to; the error waits in the state.
    nivora::shell::push_error(*main, "Could not load preset$nBroken file");
    auto& first = open_editor();
    // The error takes id 0 and sits right after the display scale in the initial state; the
    // literal "$n" passes through unchanged.
    EXPECT_THAT(first.config.init_scripts[0],
                HasSubstr("{\"name\":\"VeskPlugin__DisplayScale\",\"detail\":{\"value\":11.0}},"
                          "{\"name\":\"VeskPlugin__Error\",\"detail\":{\"id\":0,\"message\":"
                          "\"Could not load preset$nBroken file\"}},"));
    // The error is in the initial state only; it is not also raised as a script.
    EXPECT_TRUE(first.scripts.empty());

    // The acknowledgement is acted on at the tick, after which the next opening no longer carries
    // the error.
    first.post_message(R"({"type":"ErrorAcknowledged","id":0})");
    tick();
    gui::destroy(*main);
    auto& second = open_editor();
    EXPECT_THAT(second.config.init_scripts[0], testing::Not(HasSubstr("VeskPlugin__Error")));

    CapturedLog log;
    // No error has id 7, so the tick only logs a warning.
    second.post_message(R"({"type":"ErrorAcknowledged","id":7})");
    tick();
    EXPECT_TRUE(log.contains("warn Editor sent acknowledgement for unknown error id 7"));
}

TEST_F(GuiTest, AnErrorPushedWhileOpenIsRaisedAtOnce) {
    start();
    auto& view = open_editor();
    // With a view open, the error is raised at once as a single dispatch script, without waiting
    // for a tick.
    nivora::shell::push_error(*main, "Boom");
    EXPECT_THAT(
        view.scripts,
        ElementsAre(
            R"(window.dispatchEvent(new CustomEvent('VeskPlugin__Error', {"detail":{"id":0,"message":"Boom"}})))"));
}

TEST_F(GuiTest, RequestStateFromTheDocumentReachesTheTickAndPushesTheFullState) {
    start();
    auto& view = open_editor();
    host->clear();
    view.post_message(R"({"type":"RequestState"})");
    // Posting the request only asks the host for a callback; the push itself happens on the tick.
    EXPECT_EQ(host->count("request_callback"), 1);
    tick();
    EXPECT_EQ(event_names(view.scripts), full_push);
    // Parameters in table order.
    Lines ids;
    // Takes the digits between {"id": and the next comma, 6 being the length of {"id":.
    for (const std::string& script : view.scripts) {
        const auto at = script.find("{\"id\":");
        if (at != std::string::npos)
            ids.push_back(script.substr(at + 6, script.find(',', at) - at - 6));
    }
    // The ids follow table order, not numeric order.
    EXPECT_THAT(ids, ElementsAre("0", "13294", "7", "8", "9", "1", "2", "3", "4", "6", "5"));
}

TEST_F(GuiTest, TextThatIsNoMessageReachesTheTickUnchanged) {
    start();
    auto& view = open_editor();
    CapturedLog log;
    // Text that does not parse as a message is handed to the tick as it is and logged there.
    view.post_message("not json at all");
    tick();
    EXPECT_TRUE(log.contains("Message content: not json at all"));
}

TEST_F(GuiTest, OnlyWebAddressesGoToTheBrowserAndTheViewStaysOnItsDocument) {
    start();
    auto& view = open_editor();
    struct Case {
        const char* uri;
        bool opened;
    };
    const Case cases[] = {
        {"https://vesk.audio/nivora", true},   {"HTTP://example.com", true},
        {"HtTpS://example.com/a?b", true},     {"file:///etc/passwd", false},
        {"httpfoo://example.com", false},      {"javascript:alert(1)", false},
        {"spectrum://localhost/other", false}, {"about:blank", false},
    };
    // navigate returns false for every address, so the view never leaves its document. Only http
    // and https, in any letter case, reach the browser, and a scheme that merely starts with http
    // does not.
    for (const Case& c : cases) {
        opened.clear();
        EXPECT_FALSE(view.navigate(c.uri)) << c.uri;
        EXPECT_EQ(opened, c.opened ? Lines{c.uri} : Lines{}) << c.uri;
    }
    CapturedLog log;
    // When opening the browser fails, the error is logged and the view still stays on its
    // document.
    fail_open = true;
    EXPECT_FALSE(view.navigate("https://example.com"));
    EXPECT_TRUE(log.contains("error Error opening URL in browser: no browser"));
}

TEST_F(GuiTest, TheSpectrumProtocolAnswersWithTheNewestFrameAndOptionsConsumesNothing) {
    start();
    auto& view = open_editor();
    // take_sender(2) gives a sender whose ring holds two frames, which the three-hop case below
    // relies on.
    auto sender = main->spectrum_stream->take_sender(2);
    ASSERT_TRUE(sender.has_value());
    // Fills a free frame with hz and twice hz and sends it; a missing free frame fails the test.
    const auto hop = [&](float hz) {
        auto* frame = sender->take_free_frame();
        ASSERT_NE(frame, nullptr);
        frame->hz = {hz, hz * 2};
        sender->send_frame(frame);
    };

    // With no frame sent yet, GET answers 200 with the body null and three CORS headers.
    auto empty = view.request("GET", "spectrum://localhost/fetch");
    EXPECT_EQ(empty.status, 200);
    EXPECT_EQ(empty.body, "null");
    EXPECT_THAT(empty.headers,
                ElementsAre(std::pair<std::string, std::string>{"access-control-allow-origin", "*"},
                            std::pair<std::string, std::string>{"access-control-allow-methods",
                                                                "GET, POST, OPTIONS"},
                            std::pair<std::string, std::string>{"access-control-allow-headers",
                                                                "Content-Type"}));

    hop(100.0f);
    // OPTIONS answers with the headers and an empty body and leaves the frame in place: the GET
    // right after still gets 100, 200.
    auto options = view.request("OPTIONS", "spectrum://localhost/fetch");
    EXPECT_EQ(options.status, 200);
    EXPECT_EQ(options.body, "");
    EXPECT_EQ(options.headers.size(), 3u);
    EXPECT_THAT(view.request("GET", "spectrum://localhost/fetch").body,
                HasSubstr("\"hz\":[100,200]"));

    // Three hops between two requests: the ring keeps two, the request answers the later.
    hop(1.0f);
    hop(2.0f);
    hop(3.0f);
    // The method and the path after the host do not change the answer: a POST to another path gets
    // the frame too.
    EXPECT_THAT(view.request("POST", "spectrum://localhost/anything").body,
                HasSubstr("\"hz\":[2,4]"));
    // That answer took the last frame, so GET is null again.
    EXPECT_EQ(view.request("GET", "spectrum://localhost/fetch").body, "null");
}

// Frames cross to the editor as text: every value is its float's shortest round-trip digits, so the
// document reads back exactly what the engine made; whole levels (the -60 floor) come out bare and
// a broken frequency as null.
TEST(SpectrumFrameJson, CarriesEachFloatExactlyInItsShortestDigits) {
    // Three bands. Target 0 and the NaN left level fall to -60, target 100 reads 20, 1e-3 reads
    // -30 and 1e9 reads 24. Right and shimmer are never set and read -60 throughout.
    nivora::product::SpectrumFrame frame;
    frame.resize_for(3);
    // 3.1007325f prints as 3.1007326, the shortest digits that read back to the same float, and
    // NaN prints as null.
    frame.hz = {3.1007325f, 20000.004f, std::numeric_limits<float>::quiet_NaN()};
    frame.target = {0.0f, 1.0f, 100.0f};
    frame.left = {std::numeric_limits<float>::quiet_NaN(), 1e9f, 1e-3f};
    EXPECT_EQ(nivora::shell::spectrum_frame_json(frame),
              R"({"hz":[3.1007326,20000.004,null],"targetDb":[-60,0,20],"sparkleLeftDb":[-60,24,-30],)"
              R"("sparkleRightDb":[-60,-60,-60],"sparkleShimmerDb":[-60,-60,-60]})");

    // Levels across the whole range, most of them between whole dB: each reads back bit for bit.
    constexpr std::uint32_t bands = 400;
    frame.resize_for(bands);
    // Levels run from 10^-6.5 up to just below 10^2.5 in 400 steps, so most dB values fall between
    // whole numbers.
    for (std::uint32_t k = 0; k < bands; ++k)
        frame.target[k] = std::pow(10.0f, -6.5f + 9.0f * static_cast<float>(k) / bands);
    const std::string json = nivora::shell::spectrum_frame_json(frame);
    const std::string key = "\"targetDb\":[";
    // The cursor starts at the first digit after "targetDb":[.
    const char* cursor = json.data() + json.find(key) + key.size();
    int fractional = 0;
    for (std::uint32_t k = 0; k < bands; ++k) {
        float read = 0.0f;
        // Each value must parse as a float and end with a comma, or with ] for the last band.
        const auto parsed = std::from_chars(cursor, json.data() + json.size(), read);
        ASSERT_EQ(parsed.ec, std::errc{}) << "band " << k;
        ASSERT_EQ(*parsed.ptr, k + 1 == bands ? ']' : ',') << "band " << k;
        const float expected = nivora::product::spectrum_db(frame.target[k]);
        // Compared bit for bit against spectrum_db, so a value printed with too few digits fails.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(read), std::bit_cast<std::uint32_t>(expected))
            << "band " << k << ": " << std::string(cursor, parsed.ptr);
        if (read != std::floor(read)) ++fractional;
        cursor = parsed.ptr + 1;
    }
    // More than 300 of the 400 values must be fractional, so the round trip is not proven on whole
    // numbers alone.
    EXPECT_GT(fractional, 300);
}

TEST(CustomProtocol, ARouteStatusIsAnsweredWithoutBodyAndLogged) {
    CapturedLog log;
    // A route that answers with a bare status gives that status, an empty body and the same three
    // headers.
    auto response = gui::answer_custom_protocol(
        {"GET", "spectrum://localhost/x"}, [](const auto&) -> gui::RouteAnswer { return 404; });
    EXPECT_EQ(response.status, 404);
    EXPECT_EQ(response.body, "");
    EXPECT_EQ(response.headers.size(), 3u);
    EXPECT_TRUE(log.contains("warn Custom protocol returning error status code 404"));
}

TEST_F(GuiTest, SetParentRefusesMissingWindowsWithTheirTexts) {
    start();
    // create succeeds first, so set_parent is reached with each bad window.
    ASSERT_TRUE(gui::create(*main, gui::window_api, false).ok());
    clap_window_t win32{};
    win32.api = CLAP_WINDOW_API_WIN32;
    // A Win32 window is refused as not X11, like nullptr, while an X11 window with handle 0 gets
    // its own text.
    win32.win32 = reinterpret_cast<void*>(0x10);
    const clap_window_t null_window = host_window(0);
    struct Case {
        const clap_window_t* window;
        const char* text;
    };
    const Case cases[] = {
        {nullptr, "Host did not provide an X11 parent window"},
        {&win32, "Host did not provide an X11 parent window"},
        {&null_window, "Host provided a null X11 parent window"},
    };
    for (const Case& c : cases) {
        auto result = gui::set_parent(*main, c.window);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().text, c.text);
        EXPECT_EQ(result.error().fault, gui::GuiError::Fault::Host);
    }
    // No case builds a view or marks the editor open.
    EXPECT_EQ(backend->created_count(), 0u);
    EXPECT_FALSE(main->editor_open->is_open());
}

TEST_F(GuiTest, AFailedBuildLeavesNoViewAndLogsTheError) {
    start();
    ASSERT_TRUE(gui::create(*main, gui::window_api, false).ok());
    // The backend's error text goes to the host unchanged, and into the log with a prefix.
    backend->fail_next_create = "X11 window 0x42 is gone";
    CapturedLog log;
    const clap_window_t window = host_window(0x42);
    auto result = gui::set_parent(*main, &window);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().text, "X11 window 0x42 is gone");
    EXPECT_TRUE(log.contains("error gui: WebView child build failed: X11 window 0x42 is gone"));
    // The failed build leaves no view and the editor closed.
    EXPECT_FALSE(state().web_view_exists());
    EXPECT_FALSE(main->editor_open->is_open());
}

TEST_F(GuiTest, AnUnusableDataFolderFailsSetParent) {
    start();
    // The data folder's place is taken by a file.
    fs::create_directories(config_home.path() / "Vesk Audio" / "Nivora");
    { std::ofstream(config_home.path() / "Vesk Audio" / "Nivora" / "webview") << "x"; }
    ASSERT_TRUE(gui::create(*main, gui::window_api, false).ok());
    const clap_window_t window = host_window(0x42);
    // The folder cannot be created, so set_parent fails before the backend is asked for a view.
    auto result = gui::set_parent(*main, &window);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().text, "Could not create WebView data directory");
    EXPECT_EQ(backend->created_count(), 0u);
}

TEST_F(GuiTest, ASecondSetParentReplacesTheViewOnlyOnceTheNewOneStands) {
    start();
    open_editor(0x42);
    backend->fail_next_create = "nope";
    const clap_window_t other = host_window(0x43);
    // A failed second build keeps view #0 alive and the old parent.
    EXPECT_FALSE(gui::set_parent(*main, &other).ok());
    EXPECT_TRUE(backend->view(0).alive);
    EXPECT_EQ(state().parent_window, 0x42u);

    ASSERT_TRUE(gui::set_parent(*main, &other).ok());
    // The new view is created before the old one is destroyed, so the old view stays until the new
    // one exists. Input moves from 66 (0x42) to 67 (0x43) with a detach in between.
    EXPECT_THAT(backend->journal(), ElementsAre("create #0", "create #1", "destroy #0"));
    EXPECT_EQ(state().parent_window, 0x43u);
    EXPECT_THAT(input_log, ElementsAre("attach 66", "detach", "attach 67"));
}

TEST_F(GuiTest, DestroyDropsTheViewAndEveryOpeningShowsTheStateOfThatMoment) {
    start();
    open_editor();
    EXPECT_TRUE(main->editor_open->is_open());
    // destroy removes the live view, closes the editor and resets the scale to 1.0.
    gui::destroy(*main);
    EXPECT_EQ(backend->live_count(), 0u);
    EXPECT_FALSE(main->editor_open->is_open());
    EXPECT_EQ(state().scale_factor, 1.0);

    // A change made while closed shows in the next opening's initial state.
    main->fields.field(0).set_base(0.25);
    auto& second = open_editor();
    EXPECT_THAT(
        second.config.init_scripts[0],
        HasSubstr("{\"name\":\"VeskPlugin__ParameterValue\",\"detail\":{\"id\":0,\"base\":0.25,"));
    // Events while closed are dropped, not queued for later.
    gui::destroy(*main);
    // Pushed after destroy, so the closed view gets no script.
    nivora::shell::push_error(*main, "Later");
    EXPECT_TRUE(second.scripts.empty());
}

TEST_F(GuiTest, CreateRefusesOtherWindowSystemsAndAnUnavailableEditor) {
    start();
    // Only the X11 api, non-floating, is supported; a null api is refused too.
    EXPECT_FALSE(gui::is_api_supported(CLAP_WINDOW_API_WIN32, false));
    EXPECT_FALSE(gui::is_api_supported(gui::window_api, true));
    EXPECT_FALSE(gui::is_api_supported(nullptr, false));
    EXPECT_TRUE(gui::is_api_supported(gui::window_api, false));
    EXPECT_TRUE(gui::is_api_supported(*main, gui::window_api, false));
    // An unsupported api is not an error: create succeeds with the value false.
    EXPECT_FALSE(*gui::create(*main, CLAP_WINDOW_API_WIN32, false));
    // With the backend unavailable, asking about the main instance says no, and create fails with
    // a text.
    backend->is_available = false;
    // Hosts ask before opening a window: no engine, no editor offered.
    EXPECT_FALSE(gui::is_api_supported(*main, gui::window_api, false));
    auto refused = gui::create(*main, gui::window_api, false);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().text, "The editor cannot be shown on this system");
}
