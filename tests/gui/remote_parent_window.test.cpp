// The host's window services when the editor runs in the editor process: the rasterization
// scale reaches the program once per change and per view, and the scaling report says what the
// program was told. The stand-in editor program echoes each scale it gets as a document message.
#include "platform/editor_client/editor_launcher.h"
#include "platform/editor_client/editor_session.h"
#include "platform/editor_client/remote_web_view.h"
#include "shell/gui/remote_editor.h"

#include <chrono>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace nivora;
using namespace std::chrono_literals;
namespace protocol = platform::editor_protocol;
using Lines = std::vector<std::string>;

class RemoteParentWindowTest : public ::testing::Test {
  protected:
    void SetUp() override { ::setenv("STAND_IN_MODE", "normal", 1); }
    void TearDown() override { ::unsetenv("STAND_IN_MODE"); }

    bool pump_until(const std::function<bool()>& done) {
        for (int i = 0; i < 400 && !done(); ++i) {
            std::this_thread::sleep_for(5ms);
            session->pump();
        }
        return done();
    }

    // A new view whose window and parent size have arrived.
    std::unique_ptr<platform::WebView> open_view() {
        platform::WebViewConfig config;
        config.parent_window = 7;
        config.on_message = [this](std::string text) { messages.push_back(std::move(text)); };
        auto created = backend.create(std::move(config));
        EXPECT_TRUE(created) << (created ? "" : created.error());
        if (!created) return nullptr;
        EXPECT_TRUE(pump_until([&] { return session->parent_size().has_value(); }));
        return std::move(created.value());
    }

    // The scales the program got since the last call, in order.
    Lines arrived() {
        session->send(protocol::EvaluateScript{"end"});
        EXPECT_TRUE(pump_until([&] { return !messages.empty() && messages.back() == "end"; }));
        Lines scales(messages.begin(), messages.end() - 1);
        messages.clear();
        return scales;
    }

    std::shared_ptr<platform::EditorSession> session = std::make_shared<platform::EditorSession>(
        [] { return platform::launch_program_file(NIVORA_STAND_IN_EDITOR); });
    platform::RemoteWebViewBackend backend{session};
    shell::gui::RemoteParentWindow windows{session};
    Lines messages;
};

TEST_F(RemoteParentWindowTest, AScaleIsSentOncePerChangeAndAgainToANewView) {
    auto view = open_view();
    ASSERT_TRUE(view);
    for (double scale : {2.0, 2.0, 2.0 + 1e-12, 1.5, 1.5})
        ASSERT_TRUE(windows.apply_rasterization_scale(*view, scale));
    EXPECT_EQ(arrived(), (Lines{"scale 2.0", "scale 1.5"}));

    // The replacing view starts at the program's default: the same scale goes to it again.
    auto replacing = open_view();
    ASSERT_TRUE(replacing);
    ASSERT_TRUE(windows.apply_rasterization_scale(*replacing, 1.5));
    ASSERT_TRUE(windows.apply_rasterization_scale(*replacing, 1.5));
    EXPECT_EQ(arrived(), Lines{"scale 1.5"});
}

TEST_F(RemoteParentWindowTest, TheReportNamesTheViewsSizeAndTheScaleSent) {
    EXPECT_EQ(windows.scaling_report_lines(0, nullptr), Lines{"  controller: not yet created"});
    auto view = open_view();
    ASSERT_TRUE(view);
    EXPECT_EQ(windows.scaling_report_lines(7, view.get()),
              Lines{"  controller: bounds=640x480 rasterization: scale=1.0"});
    ASSERT_TRUE(windows.apply_rasterization_scale(*view, 1.25));
    EXPECT_EQ(windows.scaling_report_lines(7, view.get()),
              Lines{"  controller: bounds=640x480 rasterization: scale=1.25"});

    auto replacing = open_view();
    ASSERT_TRUE(replacing);
    EXPECT_EQ(windows.scaling_report_lines(7, replacing.get()),
              Lines{"  controller: bounds=640x480 rasterization: scale=1.0"});
    // The editor process is gone: its size is no longer known.
    session->end();
    EXPECT_EQ(windows.scaling_report_lines(7, replacing.get()),
              Lines{"  controller: bounds=unknown rasterization: scale=1.0"});
}

} // namespace
