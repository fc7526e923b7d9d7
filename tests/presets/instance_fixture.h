// A MainThread with presets and undo installed over a temporary preset folder, a scripted
// editor, a fake menu, save dialog and folder opener, and a host undo extension that keeps the
// deltas it receives. Driven tick by tick.
#pragma once

#include "framework/log/logger.h"
#include "platform/fake/fake_menu_and_dialog.h"
#include "shell/host/host_extensions.h"
#include "shell/main_thread/main_thread.h"
#include "shell/main_thread/tick.h"
#include "shell/presets/preset_module.h"
#include "shell/presets/preset_setup.h"
#include "shell/undo/undo_module.h"
#include "temp_folder.h"
#include "tests/host/test_host.h"
#include "tests/preset_file_bytes.h"

#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace presets_test {

using namespace nivora::shell;
namespace fs = std::filesystem;

class FakeEditor final : public EditorHostHooks {
  public:
    bool open = true;
    std::vector<EditorEvent> events;

    bool web_view_exists() const override { return open; }
    void dispatch_event(const EditorEvent& event) override {
        // Events sent while closed are dropped, as they would be with no web view.
        if (open) events.push_back(event);
    }
    // The details of the events named `name`, oldest first.
    std::vector<std::string> details(const std::string& name) const {
        std::vector<std::string> out;
        for (const auto& e : events) {
            // An event without a detail is listed as an empty string.
            if (e.name == name) out.push_back(e.detail.value_or(""));
        }
        return out;
    }
};

// The host's "clap.undo/4": every call in order, and the deltas of change_made.
struct HostUndoRecord {
    std::vector<std::string> calls;
    std::vector<nivora::state::Bytes> deltas;

    // A single process-wide pointer, because the lambdas in table() capture nothing and cannot
    // reach a fixture. It must point at a live record before the host calls any entry.
    // InstanceTest sets it in SetUp and clears it in TearDown.
    static HostUndoRecord*& current() {
        static HostUndoRecord* record = nullptr;
        return record;
    }
    // Built once, with three recording entries in order and the last three left null. change_made
    // stores the name, with " (no undo)" appended when can_undo is false, and copies `size` bytes
    // of the delta.
    static const clap_host_undo_t& table() {
        static const clap_host_undo_t undo = {
            [](const clap_host_t*) { current()->calls.push_back("begin_change"); },
            [](const clap_host_t*) { current()->calls.push_back("cancel_change"); },
            [](const clap_host_t*, const char* name, const void* delta, size_t size,
               bool can_undo) {
                current()->calls.push_back(std::string("change_made:") + name +
                                           (can_undo ? "" : " (no undo)"));
                const auto* bytes = static_cast<const std::uint8_t*>(delta);
                // Copies the bytes into the record, so tests can inspect them after the call
                // returns.
                current()->deltas.emplace_back(bytes, bytes + size);
            },
            nullptr,
            nullptr,
            nullptr};
        return undo;
    }
};

// While alive, sends every log record down to trace level into `records`, as "level target:
// message". The destructor puts logging back to warn with no sink.
class CapturedLog {
  public:
    CapturedLog() {
        nivora::log::configure_for_tests(
            "trace",
            [this](nivora::log::Level level, std::string_view target, std::string_view message) {
                records.push_back(std::string(nivora::log::level_name(level)) + " " +
                                  std::string(target) + ": " + std::string(message));
            });
    }
    ~CapturedLog() { nivora::log::configure_for_tests("warn", {}); }
    // A plain substring search over all captured records. It is true if any record contains
    // `text`.
    bool contains(std::string_view text) const {
        for (const auto& r : records) {
            if (r.find(text) != std::string::npos) return true;
        }
        return false;
    }
    std::vector<std::string> records;
};

using nivora::testing::preset_with;

// Owns one instance per test. build() creates it, post() queues editor messages, and tick() runs
// one main-thread tick that handles them.
class InstanceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        HostUndoRecord::current() = &host_undo;
        // The scan thread asks for callbacks: only the atomic count may see it.
        host.record_calls = false;
    }
    // The instance is destroyed first, while the platform override and the undo record it may
    // still use are in place.
    void TearDown() override {
        main.reset();
        nivora::shell::set_preset_platform_for_tests(std::nullopt);
        HostUndoRecord::current() = nullptr;
    }

    // Writes a preset file below the preset folder.
    fs::path write_preset(const fs::path& relative, const std::string& bytes) {
        return temp.write(fs::path("Presets") / relative, bytes);
    }

    // Builds the instance as init does and runs its construction tick, after the first scan.
    void build(bool offer_host_undo = false) {
        // Follows the order init uses: instance, tempo, host extensions, editor, then presets and
        // undo. The construction tick runs only after the first scan has reported.
        main = std::make_unique<MainThread>(host.clap(), FieldStore::create_pair());
        main->tempo = std::make_shared<TempoHolder>();
        main->host_extensions.params = static_cast<const clap_host_params_t*>(
            query_host_extension(host.clap(), CLAP_EXT_PARAMS));
        // Host undo is offered only when asked. The Init Preset test uses it to show that the
        // construction load makes no host calls.
        if (offer_host_undo) main->host_extensions.undo = &HostUndoRecord::table();
        auto fake = std::make_unique<FakeEditor>();
        editor = fake.get();
        main->tick_state.install_editor_host(std::move(fake));
        PresetPlatform services;
        services.menu = menu;
        services.save_dialog = dialog;
        services.open_folder = [this](const fs::path& folder) -> nivora::Result<nivora::Unit> {
            opened.push_back(folder);
            return nivora::Unit{};
        };
        services.editor_window = [this](MainThread&) { return window; };
        // The callback count is read before install, so callbacks + 1 means the first scan's
        // request. The one-hour period keeps any second scan out of a test.
        const int callbacks = host.callback_requests.load();
        // The folder is made beforehand, so even tests that write no presets scan an existing,
        // empty folder.
        fs::create_directories(folder());
        install_presets_and_undo(*main, folder(), services, std::chrono::hours(1));
        wait_for_callbacks(callbacks + 1);
        construction_tick(*main);
        // Construction's events and host calls are cleared, so each test sees only what it caused
        // itself.
        editor->events.clear();
        host.clear();
    }

    void wait_for_callbacks(int count) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (host.callback_requests.load() < count &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // The ASSERT aborts only this helper. The failure is recorded, but build() goes on after
        // it returns.
        ASSERT_GE(host.callback_requests.load(), count) << "no scan finished";
    }

    void post(const std::string& text) { main->tick_state.post_editor_message(text); }
    void tick() { on_main_thread_tick(*main); }
    void set(std::uint32_t id, double value) {
        // std::to_string on a double writes six decimals, so set(0, 0.25) posts "base":0.250000.
        post(R"({"type":"SetParameterValue","id":)" + std::to_string(id) + R"(,"base":)" +
             std::to_string(value) + "}");
    }
    double base(std::uint32_t id) { return main->fields.field(id).base(); }

    // Assumes build() has run and that the installed modules have these concrete types.
    PresetModule& presets() { return *dynamic_cast<PresetModule*>(main->tick_state.presets()); }
    UndoModule& undo() { return *dynamic_cast<UndoModule*>(main->tick_state.undo()); }
    const nivora::state::PresetMeta& meta() { return presets().meta(); }
    std::vector<std::string> errors() {
        std::vector<std::string> out;
        for (const auto& e : main->tick_state.errors.pending())
            out.push_back(e.message);
        return out;
    }

    fs::path folder() const { return temp.path() / "Presets"; }

    TempFolder temp;
    nivora::testing::TestHost host;
    HostUndoRecord host_undo;
    std::shared_ptr<nivora::platform::FakeNativeMenu> menu =
        std::make_shared<nivora::platform::FakeNativeMenu>();
    std::shared_ptr<nivora::platform::FakeSaveDialog> dialog =
        std::make_shared<nivora::platform::FakeSaveDialog>();
    std::vector<fs::path> opened;
    // The handle editor_window returns. Popups and dialogs are checked to use it as their parent,
    // and setting it to 0 stands for no editor window.
    std::uintptr_t window = 42;
    std::unique_ptr<MainThread> main;
    FakeEditor* editor = nullptr;
};

} // namespace presets_test
