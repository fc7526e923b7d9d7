// A MainThread with a scripted editor host, driven tick by tick, with the host's view of the
// notifications it receives.
#pragma once

#include "framework/log/logger.h"
#include "shell/host/host_extensions.h"
#include "shell/main_thread/main_thread.h"
#include "shell/main_thread/tick.h"
#include "shell/util/param_event_queue.h"
#include "tests/host/event_lists.h"
#include "tests/host/test_host.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tick_test {

using namespace nivora::shell;
using nivora::testing::OutputEvents;

// The fake editor host. open controls both web_view_exists and whether dispatched events are kept,
// and the fake counts gui ticks and stores each builtin it is handed.
class FakeEditor final : public EditorHostHooks {
  public:
    bool open = true;
    int gui_ticks = 0;
    std::vector<EditorEvent> events;
    std::vector<BuiltinMessage> builtins;
    std::function<void(MainThread&)> on_gui_tick;

    void gui_tick(MainThread& main) override {
        ++gui_ticks;
        if (on_gui_tick) on_gui_tick(main);
    }
    bool web_view_exists() const override { return open; }
    void handle_builtin(MainThread&, const BuiltinMessage& message) override {
        builtins.push_back(message);
    }
    void dispatch_event(const EditorEvent& event) override {
        // Events dispatched while the editor is closed are dropped, so tests can check that
        // nothing was shown.
        if (open) events.push_back(event);
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& e : events)
            out.push_back(e.name);
        return out;
    }
};

// "begin 3", "value 3 0.5", "end 3" for each gesture or value event in a host list.
inline std::vector<std::string> describe(const OutputEvents& out) {
    std::vector<std::string> lines;
    // Every event that is not a param value is read as a gesture; its type decides between begin
    // and end.
    for (std::size_t i = 0; i < out.events.size(); ++i) {
        const auto& header = out.header(i);
        if (header.type == CLAP_EVENT_PARAM_VALUE) {
            const auto e = out.as<clap_event_param_value_t>(i);
            // The six-decimal text is trimmed. For example, 0.25 gives "0.250000" then "0.25", and
            // 10 gives "10.000000", then "10.", then "10".
            std::string value = std::to_string(e.value);
            value.erase(value.find_last_not_of('0') + 1);
            if (value.back() == '.') value.pop_back();
            lines.push_back("value " + std::to_string(e.param_id) + " " + value);
        } else {
            const auto e = out.as<clap_event_param_gesture_t>(i);
            lines.push_back((header.type == CLAP_EVENT_PARAM_GESTURE_BEGIN ? "begin " : "end ") +
                            std::to_string(e.param_id));
        }
    }
    return lines;
}

using Lines = std::vector<std::string>;

class TickTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Each test gets a MainThread on the test host, with a field store pair, a tempo holder,
        // the host's params extension and the fake editor. construction_tick runs, and its output
        // and host calls are cleared. There is no queue until activate().
        main = std::make_unique<MainThread>(host.clap(), FieldStore::create_pair());
        main->tempo = std::make_shared<TempoHolder>();
        main->host_extensions.params = static_cast<const clap_host_params_t*>(
            query_host_extension(host.clap(), CLAP_EXT_PARAMS));
        auto fake = std::make_unique<FakeEditor>();
        editor = fake.get();
        main->tick_state.install_editor_host(std::move(fake));
        construction_tick(*main);
        editor->events.clear();
        host.clear();
    }

    void activate() {
        // The producer goes into the MainThread, so ticks push to the queue, and the consumer is
        // kept for drain. A second call replaces both.
        auto queue = make_param_event_queue();
        main->queue_producer.emplace(std::move(queue.producer));
        consumer.emplace(std::move(queue.consumer));
    }

    void post(const std::string& text) { main->tick_state.post_editor_message(text); }
    void tick() { on_main_thread_tick(*main); }

    // What the audio thread hands the host at its next process call.
    Lines drain() {
        OutputEvents out;
        // This needs activate() first, because consumer is empty until then.
        consumer->drain_param_events(out.clap());
        return describe(out);
    }

    double base(std::uint32_t id) { return main->fields.field(id).base(); }

    nivora::testing::TestHost host;
    std::unique_ptr<MainThread> main;
    FakeEditor* editor = nullptr;
    std::optional<ParamEventConsumer> consumer;
};

class CapturedLog {
  public:
    // Log records at or above the filter are stored as "level target: message". The destructor
    // sets the level back to warn with no sink.
    explicit CapturedLog(std::string_view filter = "trace") {
        nivora::log::configure_for_tests(
            filter,
            [this](nivora::log::Level level, std::string_view target, std::string_view message) {
                records.push_back(std::string(nivora::log::level_name(level)) + " " +
                                  std::string(target) + ": " + std::string(message));
            });
    }
    ~CapturedLog() { nivora::log::configure_for_tests("warn", {}); }
    bool contains(std::string_view text) const {
        for (const auto& r : records) {
            if (r.find(text) != std::string::npos) return true;
        }
        return false;
    }
    std::vector<std::string> records;
};

} // namespace tick_test
