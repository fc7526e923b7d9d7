// An instance's main-thread half with its editor host set up on a fake web view, fake window
// services and a recording opener, its per-user data in a temporary folder.
#pragma once

#include "framework/log/logger.h"
#include "platform/fake/fake_web_view.h"
#include "shell/gui/clap_gui.h"
#include "shell/gui/editor_platform.h"
#include "shell/gui/editor_setup.h"
#include "shell/gui/window_api.h"
#include "shell/main_thread/main_thread.h"
#include "shell/main_thread/tick.h"
#include "tests/host/test_host.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace gui_test {

namespace fs = std::filesystem;
namespace gui = nivora::shell::gui;
using nivora::shell::MainThread;
using Lines = std::vector<std::string>;

class TempFolder {
  public:
    // mkdtemp replaces XXXXXX with a unique suffix and creates the folder; since C++17 data()
    // gives a writable buffer for it.
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "nivora-gui-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~TempFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

// Scale and client size are whatever a test sets, empty by default; each rasterization scale
// applied is recorded in order.
class FakeWindows final : public gui::ParentWindowServices {
  public:
    std::optional<double> scale;
    std::optional<gui::ClientSize> client;
    std::vector<double> rasterization_scales;

    std::optional<double> scale_factor(std::uintptr_t) override { return scale; }
    std::optional<gui::ClientSize> client_size(std::uintptr_t) override { return client; }
    nivora::Result<nivora::Unit> apply_rasterization_scale(nivora::platform::WebView&,
                                                           double value) override {
        rasterization_scales.push_back(value);
        return nivora::Unit{};
    }
};

// Logs attach with the parent window id in decimal and zoom moves with std::to_string's six
// decimals, so 12 / 11 appears as "move 1.090909".
class FakeInput final : public gui::EditorInput {
  public:
    explicit FakeInput(Lines& log) : log_(log) {}
    void attach(std::uintptr_t parent, nivora::platform::WebView&) override {
        log_.push_back("attach " + std::to_string(parent));
    }
    void detach() override { log_.push_back("detach"); }
    void move_cursor_for_zoom(double ratio) override {
        log_.push_back("move " + std::to_string(ratio));
    }

  private:
    Lines& log_;
};

class CapturedLog {
  public:
    explicit CapturedLog(std::string_view filter = "debug") {
        // Each record becomes "level message", with the level's name and the text; the destructor
        // puts the filter back to warn with no sink.
        nivora::log::configure_for_tests(
            filter, [this](nivora::log::Level level, std::string_view, std::string_view message) {
                records.push_back(std::string(nivora::log::level_name(level)) + " " +
                                  std::string(message));
            });
    }
    ~CapturedLog() { nivora::log::configure_for_tests("warn", {}); }
    bool contains(std::string_view text) const {
        for (const auto& r : records) {
            if (r.find(text) != std::string::npos) return true;
        }
        return false;
    }
    Lines records;
};

// A host X11 window as the host hands it over.
inline clap_window_t host_window(unsigned long id) {
    // Value-initialised so every other field is zero; only the API name and the X11 id are filled
    // in.
    clap_window_t window{};
    window.api = gui::window_api;
    window.x11 = id;
    return window;
}

class GuiTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Points per-user data at the temporary folder so each test starts with no shared
        // display-scale file.
        ASSERT_EQ(::setenv("XDG_CONFIG_HOME", config_home.path().c_str(), 1), 0);
    }
    void TearDown() override {
        // The instance goes before the platform override is cleared.
        main.reset();
        gui::set_editor_platform_for_tests(std::nullopt);
        ::unsetenv("XDG_CONFIG_HOME");
    }

    // The instance as init builds it, with `options` for the host.
    void start(nivora::testing::HostOptions options = gui_host()) {
        host = std::make_unique<nivora::testing::TestHost>(options);
        // The platform must be installed before the MainThread is built and the editor host set
        // up, so both use the fakes.
        gui::EditorPlatform platform;
        platform.backend = backend;
        platform.windows = windows;
        platform.make_input = [this](const clap_host_t*) { return std::make_unique<FakeInput>(input_log); };
        // Records every URL, then fails with "no browser" when fail_open is set, so tests can
        // check both outcomes.
        platform.open_url = [this](const std::string& url) -> nivora::Result<nivora::Unit> {
            opened.push_back(url);
            if (fail_open) return nivora::Result<nivora::Unit>::failure("no browser");
            return nivora::Unit{};
        };
        gui::set_editor_platform_for_tests(platform);
        main = std::make_unique<MainThread>(host->clap(), nivora::shell::FieldStore::create_pair());
        main->host_extensions.undo = static_cast<const clap_host_undo_t*>(
            nivora::shell::query_host_extension(host->clap(), CLAP_EXT_UNDO));
        gui::set_up_editor_host(*main);
        main->spectrum_stream = nivora::shell::SpectrumStream::create();
        main->tempo = std::make_shared<nivora::shell::TempoHolder>();
        nivora::shell::construction_tick(*main);
        // Calls made during start-up are dropped so tests see only their own.
        host->clear();
    }

    static nivora::testing::HostOptions gui_host() {
        nivora::testing::HostOptions options;
        options.gui = true;
        options.timer_support = true; // no fallback thread writing into the host's record
        return options;
    }

    // create, set_scale when given, set_parent: as a host opens the editor.
    nivora::platform::FakeWebViewRecord&
    open_editor(unsigned long window_id = 0x42, std::optional<double> host_scale = std::nullopt) {
        EXPECT_TRUE(gui::create(*main, gui::window_api, false).ok());
        if (host_scale) {
            EXPECT_TRUE(gui::set_scale(*main, *host_scale).ok());
        }
        const clap_window_t window = host_window(window_id);
        auto placed = gui::set_parent(*main, &window);
        EXPECT_TRUE(placed.ok()) << (placed.ok() ? "" : placed.error().text);
        // The record of the view the backend made last, which is the one create just opened.
        return backend->last_view();
    }

    gui::GuiState& state() { return *main->gui; }
    void tick() { nivora::shell::on_main_thread_tick(*main); }

    // Declared first so it is destroyed last, after the instance that may still touch files inside
    // it.
    TempFolder config_home;
    std::shared_ptr<nivora::platform::FakeWebViewBackend> backend =
        std::make_shared<nivora::platform::FakeWebViewBackend>();
    std::shared_ptr<FakeWindows> windows = std::make_shared<FakeWindows>();
    Lines input_log;
    Lines opened;
    bool fail_open = false;
    std::unique_ptr<nivora::testing::TestHost> host;
    std::unique_ptr<MainThread> main;
};

} // namespace gui_test
