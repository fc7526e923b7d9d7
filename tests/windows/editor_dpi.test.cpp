// The editor host on Windows with the host's window in another DPI awareness than the calling
// thread (Wine, null display driver; a recording web view stands in for WebView2): the view is
// built and its bounds set with the thread in the window's awareness, the thread's own put back
// afterwards; the data folder is named after the awareness the editor opened with; scale and
// view size come from the window.
#include "platform/fake/fake_web_view.h"
#include "platform/windows/win32_dpi.h"
#include "plugin/entry.h"
#include "shell/gui/editor_platform.h"
#include "shell/gui/win32_parent_window.h"
#include "tests/host/test_host.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using namespace nivora;
using platform::win32::thread_awareness_name;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

using SetContext = DPI_AWARENESS_CONTEXT(WINAPI*)(DPI_AWARENESS_CONTEXT);

// Opens the plugin's editor through its CLAP gui extension, with the editor platform replaced by
// test services: a recording web view backend, the real Win32ParentWindow, a plain EditorInput and
// a URL opener that does nothing. SetUp creates the host's parent window while the thread is
// per-monitor aware, then makes the thread unaware, so window and thread differ. AwareBackend and
// AwareView write the thread's awareness into one shared log at each view build and each bounds
// change. The test reads that log, and the thread's awareness afterwards, to see which awareness
// each step ran in and what was put back. Win32ParentWindow is then checked on its own.
SetContext set_thread_context() {
    return reinterpret_cast<SetContext>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetThreadDpiAwarenessContext")));
}

// The awareness the thread had at each build and each bounds change, as "create <name>" and
// "bounds <name>".
using AwarenessLog = std::shared_ptr<std::vector<std::string>>;

// Wraps the fake view and forwards every call to it. Only set_bounds logs, and native_window
// always returns 0.
class AwareView final : public platform::WebView {
  public:
    AwareView(std::unique_ptr<platform::WebView> inner, AwarenessLog log)
        : inner_(std::move(inner)), log_(std::move(log)) {}
    void evaluate_script(const std::string& script) override { inner_->evaluate_script(script); }
    void set_bounds(const platform::WebViewBounds& bounds) override {
        // Logged before forwarding, so the entry records the awareness the caller set up for the
        // bounds change.
        log_->push_back("bounds " + thread_awareness_name());
        inner_->set_bounds(bounds);
    }
    void set_visible(bool visible) override { inner_->set_visible(visible); }
    void focus() override { inner_->focus(); }
    std::uintptr_t native_window() const override { return 0; }

  private:
    std::unique_ptr<platform::WebView> inner_;
    AwarenessLog log_;
};

// Each view the fake backend creates is wrapped in an AwareView that shares this backend's log.
class AwareBackend final : public platform::FakeWebViewBackend {
  public:
    AwarenessLog log = std::make_shared<std::vector<std::string>>();
    Result<std::unique_ptr<platform::WebView>> create(platform::WebViewConfig config) override {
        // Logged before the build, so a failed build is logged as well.
        log->push_back("create " + thread_awareness_name());
        auto view = FakeWebViewBackend::create(std::move(config));
        // A failed build is passed on as it is, without a wrapper.
        if (!view) return view;
        // Converted to the base pointer type the Result holds.
        return std::unique_ptr<platform::WebView>(
            std::make_unique<AwareView>(std::move(*view), log));
    }
};

class WindowsEditorDpi : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(set, nullptr);
        // set returns the thread's previous context, which TearDown puts back.
        original = set(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE);
        // Created while the thread is per-monitor aware, so the window keeps that awareness after
        // the thread is made unaware below.
        parent = CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, nullptr,
                                 nullptr, nullptr, nullptr);
        ASSERT_NE(parent, nullptr);
        set(DPI_AWARENESS_CONTEXT_UNAWARE);

        shell::gui::EditorPlatform services;
        services.backend = backend;
        services.windows = std::make_shared<shell::gui::Win32ParentWindow>();
        services.make_input = [](const clap_host_t*) {
            return std::make_unique<shell::gui::EditorInput>();
        };
        services.open_url = [](const std::string&) -> Result<Unit> { return Unit{}; };
        // Installed before the plugin is created. TearDown clears it with std::nullopt.
        shell::gui::set_editor_platform_for_tests(services);

        ASSERT_TRUE(plugin::entry_init("nivora-test"));
        const auto* factory = static_cast<const clap_plugin_factory_t*>(
            plugin::entry_get_factory(CLAP_PLUGIN_FACTORY_ID));
        // Creates the plugin of the factory's first descriptor for the test host, which offers gui
        // and timer support.
        instance = factory->create_plugin(factory, host.clap(),
                                          factory->get_plugin_descriptor(factory, 0)->id);
        ASSERT_TRUE(instance->init(instance));
        gui =
            static_cast<const clap_plugin_gui_t*>(instance->get_extension(instance, CLAP_EXT_GUI));
        ASSERT_NE(gui, nullptr);
    }
    void TearDown() override {
        // instance stays null when SetUp stopped at an earlier assertion.
        if (instance != nullptr) instance->destroy(instance);
        plugin::entry_deinit();
        shell::gui::set_editor_platform_for_tests(std::nullopt);
        DestroyWindow(parent);
        // set is null when SetUp's first assertion failed; then there is no context to put back.
        if (set != nullptr) set(original);
    }

    RECT client() const {
        RECT rect{};
        GetClientRect(parent, &rect);
        return rect;
    }

    const SetContext set = set_thread_context();
    DPI_AWARENESS_CONTEXT original = nullptr;
    HWND parent = nullptr;
    std::shared_ptr<AwareBackend> backend = std::make_shared<AwareBackend>();
    // The host options come from a lambda called in place, which turns on gui and timer support.
    nivora::testing::TestHost host{[] {
        nivora::testing::HostOptions options;
        options.gui = true;
        options.timer_support = true;
        return options;
    }()};
    const clap_plugin_t* instance = nullptr;
    const clap_plugin_gui_t* gui = nullptr;
};

} // namespace

TEST_F(WindowsEditorDpi, TheViewIsBuiltAndSizedInTheWindowsAwarenessAndNamedAfterTheThreads) {
    ASSERT_TRUE(gui->is_api_supported(instance, CLAP_WINDOW_API_WIN32, false));
    ASSERT_TRUE(gui->create(instance, CLAP_WINDOW_API_WIN32, false));
    clap_window_t window{};
    window.api = CLAP_WINDOW_API_WIN32;
    window.win32 = parent;
    // set_parent builds the view. Afterwards the thread must still be unaware, so any switch made
    // around the build was undone.
    ASSERT_TRUE(gui->set_parent(instance, &window));
    EXPECT_EQ(thread_awareness_name(), "unaware");

    const auto& config = backend->last_view().config;
    // The folder is named after the thread's awareness at open (unaware), not after the window's.
    EXPECT_EQ(config.data_folder.filename(), "webview-unaware");
    EXPECT_TRUE(std::filesystem::is_directory(config.data_folder));
    EXPECT_EQ(config.parent_window, reinterpret_cast<std::uintptr_t>(parent));
    const RECT area = client();
    ASSERT_GT(area.right, 0);
    const auto& bounds = backend->last_view().bounds;
    // The view's bounds cover the parent's whole client area.
    EXPECT_EQ(bounds.width, static_cast<std::uint32_t>(area.right));
    EXPECT_EQ(bounds.height, static_cast<std::uint32_t>(area.bottom));
    // The window's DPI (96 here) sets the scale.
    std::uint32_t width = 0, height = 0;
    ASSERT_TRUE(gui->get_size(instance, &width, &height));
    EXPECT_EQ(width, 979u);
    EXPECT_EQ(height, 424u);

    // The host resizes its window: the next tick fits the view, again in the window's awareness.
    ASSERT_TRUE(SetWindowPos(parent, nullptr, 0, 0, 800, 600, SWP_NOMOVE | SWP_NOZORDER));
    // This tick picks up the parent's new client size.
    instance->on_main_thread(instance);
    EXPECT_EQ(backend->last_view().bounds.width, static_cast<std::uint32_t>(client().right));
    // Exactly two entries, one build and one bounds change, both in the window's per-monitor
    // awareness.
    EXPECT_THAT(*backend->log, ElementsAre("create per_monitor", "bounds per_monitor"));
    EXPECT_EQ(thread_awareness_name(), "unaware");

    // A thread of another awareness opens the editor with a data folder of its own.
    gui->destroy(instance);
    set(DPI_AWARENESS_CONTEXT_SYSTEM_AWARE);
    ASSERT_TRUE(gui->create(instance, CLAP_WINDOW_API_WIN32, false));
    ASSERT_TRUE(gui->set_parent(instance, &window));
    EXPECT_EQ(backend->last_view().config.data_folder.filename(), "webview-system_aware");
    // The new build again ran in the window's per-monitor awareness; only the folder name changed.
    EXPECT_EQ(backend->log->back(), "create per_monitor");
}

TEST(Win32ParentWindow, ScaleSizeAndReportFromTheWindow) {
    shell::gui::Win32ParentWindow windows;
    const HWND window = CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200,
                                        nullptr, nullptr, nullptr, nullptr);
    const auto handle = reinterpret_cast<std::uintptr_t>(window);
    // A 96 DPI window gives a scale of exactly 1.0.
    EXPECT_EQ(windows.scale_factor(handle), 1.0);
    RECT rect{};
    GetClientRect(window, &rect);
    const auto size = windows.client_size(handle);
    ASSERT_TRUE(size.has_value());
    EXPECT_EQ(size->width, static_cast<std::uint32_t>(rect.right));
    EXPECT_EQ(size->height, static_cast<std::uint32_t>(rect.bottom));
    EXPECT_EQ(windows.web_view_folder_name(), "webview-" + thread_awareness_name());

    // With nullptr as the second argument, the third line reports no controller yet.
    const auto lines = windows.scaling_report_lines(handle, nullptr);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "  env: system_dpi=96 thread_ctx=" + thread_awareness_name());
    EXPECT_THAT(lines[1], HasSubstr("  parent: dpi=96 ctx="));
    EXPECT_THAT(lines[1], HasSubstr(" client=(0,0)-(" + std::to_string(rect.right) + "," +
                                    std::to_string(rect.bottom) + ")"));
    EXPECT_EQ(lines[2], "  controller: not yet created");

    DestroyWindow(window);
    // A window that is gone has no scale and no size: the editor keeps its own.
    EXPECT_FALSE(windows.scale_factor(handle).has_value());
    EXPECT_FALSE(windows.client_size(handle).has_value());
}
