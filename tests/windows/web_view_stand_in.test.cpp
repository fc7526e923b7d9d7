// Without WebView2 the editor is not offered: the backend says so, and through the plug-in's
// own entry the host is told the win32 api is not supported and gui create answers false,
// while the plug-in goes on working.
#include "platform/web_view.h"
#include "tests/integration/plugin_fixture.h"

#include <gtest/gtest.h>

using namespace nivora::testing;

TEST(WindowsWebView, TheStandInIsUnavailableAndCreatesNothing) {
    auto backend = nivora::platform::make_platform_web_view_backend();
    EXPECT_FALSE(backend->installed());
    EXPECT_FALSE(backend->available());
    const auto created = backend->create({});
    ASSERT_FALSE(created.ok());
    EXPECT_EQ(created.error(), "WebView2 is not available in this build");
    EXPECT_EQ(backend->custom_protocol_url("spectrum"), "http://spectrum.localhost/fetch");
}

TEST_F(PluginTest, WithoutAWebViewTheHostGetsNoEditor) {
    HostOptions options;
    options.gui = true;
    options.timer_support = true;
    create_and_init(options);
    auto* gui = extension<clap_plugin_gui_t>(CLAP_EXT_GUI);
    ASSERT_NE(gui, nullptr);
    const char* api = nullptr;
    bool floating = true;
    ASSERT_TRUE(gui->get_preferred_api(plugin, &api, &floating));
    EXPECT_STREQ(api, CLAP_WINDOW_API_WIN32);
    EXPECT_FALSE(floating);
    // A host that asks first never opens a window for an editor that cannot come.
    EXPECT_FALSE(gui->is_api_supported(plugin, CLAP_WINDOW_API_WIN32, false));
    EXPECT_FALSE(gui->is_api_supported(plugin, CLAP_WINDOW_API_WIN32, true));

    EXPECT_FALSE(gui->create(plugin, CLAP_WINDOW_API_WIN32, false));
    EXPECT_FALSE(gui->create(plugin, CLAP_WINDOW_API_X11, false));

    // The instance still activates and processes without an editor.
    ASSERT_TRUE(plugin->activate(plugin, 48000.0, 1, 256));
    EXPECT_TRUE(plugin->start_processing(plugin));
    plugin->stop_processing(plugin);
    plugin->deactivate(plugin);
}
