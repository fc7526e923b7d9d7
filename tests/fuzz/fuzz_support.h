// Pieces the fuzz targets share: a failed check that libFuzzer reports as a crash, host streams
// over memory, and an instance's main-thread half with its preset and undo modules, driven as
// the plug-in drives it but without loading the binary (so the fuzzer sees the coverage).
#pragma once

#include "framework/log/logger.h"
#include "product/params/param_table.h"
#include "shell/host/host_extensions.h"
#include "shell/main_thread/main_thread.h"
#include "shell/main_thread/tick.h"
#include "shell/main_thread/tick_hooks.h"
#include "shell/presets/preset_module.h"
#include "shell/undo/undo_module.h"
#include "shell/state/host_state.h"
#include "shell/util/param_event_queue.h"
#include "tests/host/event_lists.h"
#include "tests/host/test_host.h"

#include <clap/all.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace fuzz {

inline void require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

// Records from the code under test would drown the fuzzer's output.
inline void silence_log() {
    static const bool done = [] {
        nivora::log::configure_for_tests("off", [](nivora::log::Level, std::string_view, std::string_view) {});
        return true;
    }();
    (void)done;
}

// A host input stream over bytes that moves at most `step` bytes per call, as hosts may.
struct InputStream {
    std::span<const std::uint8_t> data;
    std::size_t step = 13;
    std::size_t position = 0;
    clap_istream_t clap{this, &InputStream::read};

    static int64_t CLAP_ABI read(const clap_istream_t* stream, void* buffer, uint64_t size) {
        auto& self = *static_cast<InputStream*>(stream->ctx);
        const std::size_t n = std::min<std::size_t>({static_cast<std::size_t>(size), self.step,
                                                     self.data.size() - self.position});
        if (n > 0) std::memcpy(buffer, self.data.data() + self.position, n);
        self.position += n;
        return static_cast<int64_t>(n);
    }
};

struct OutputStream {
    std::vector<std::uint8_t> data;
    clap_ostream_t clap{this, &OutputStream::write};

    static int64_t CLAP_ABI write(const clap_ostream_t* stream, const void* buffer, uint64_t size) {
        auto& self = *static_cast<OutputStream*>(stream->ctx);
        const auto* bytes = static_cast<const std::uint8_t*>(buffer);
        self.data.insert(self.data.end(), bytes, bytes + size);
        return static_cast<int64_t>(size);
    }
};

// An editor that keeps nothing but a count of the events it was sent.
class CountingEditor final : public nivora::shell::EditorHostHooks {
public:
    bool web_view_exists() const override { return open; }
    void dispatch_event(const nivora::shell::EditorEvent&) override { ++events; }
    bool open = true;
    int events = 0;
};

// The preset services with nothing behind them: no menu, no save dialog, no window.
inline nivora::shell::PresetPlatform quiet_preset_platform() {
    nivora::shell::PresetPlatform services;
    services.open_folder = [](const std::filesystem::path&) -> nivora::Result<nivora::Unit> {
        return nivora::Unit{};
    };
    services.editor_window = [](nivora::shell::MainThread&) -> std::uintptr_t { return 0; };
    return services;
}

// A constructed instance's main-thread half as init builds it (steps I2-I13) with its real
// preset and undo modules, a host that offers clap.params and clap.undo, an open editor and,
// after `activate`, the parameter event queue. The preset folder is `preset_folder` (empty: no
// presets on disk); its scan thread is not started, so every run is the same.
struct Instance {
    explicit Instance(std::filesystem::path preset_folder = {}) {
        using namespace nivora::shell;
        silence_log();
        main = std::make_unique<MainThread>(host.clap(), FieldStore::create_pair());
        main->tempo = std::make_shared<TempoHolder>();
        main->host_extensions.undo = static_cast<const clap_host_undo_t*>(query_host_extension(host.clap(), CLAP_EXT_UNDO));
        main->host_extensions.params =
            static_cast<const clap_host_params_t*>(query_host_extension(host.clap(), CLAP_EXT_PARAMS));

        // install_presets_and_undo without the scan thread and the start-up preset.
        auto undo_module = std::make_unique<UndoModule>(HostUndo{main->host, main->host_extensions.undo});
        auto preset_module = std::make_unique<PresetModule>(
            main->host, PresetModule::Options{std::move(preset_folder), quiet_preset_platform(), std::chrono::hours(1)});
        preset_module->link_undo(undo_module.get());
        undo_module->link_presets(preset_module.get());
        undo_module->watch(preset_module->meta_domain());
        presets = preset_module.get();
        main->tick_state.install_presets(std::move(preset_module));
        main->tick_state.install_undo(std::move(undo_module));

        auto counting = std::make_unique<CountingEditor>();
        editor = counting.get();
        main->tick_state.install_editor_host(std::move(counting));
        construction_tick(*main);
    }

    void activate() {
        auto queue = nivora::shell::make_param_event_queue();
        main->queue_producer.emplace(std::move(queue.producer));
        consumer.emplace(std::move(queue.consumer));
    }

    nivora::testing::TestHost host{host_options()};
    std::unique_ptr<nivora::shell::MainThread> main;
    nivora::shell::PresetModule* presets = nullptr;
    CountingEditor* editor = nullptr;
    std::optional<nivora::shell::ParamEventConsumer> consumer;

private:
    static nivora::testing::HostOptions host_options() {
        nivora::testing::HostOptions options;
        options.undo = true;
        return options;
    }
};

// What the host hears from the audio thread, checked event by event across a whole run: only
// known ids, finite values inside the parameter's range, and gestures that begin before they end.
class HostView {
public:
    // Everything the audio thread would hand the host at its next process call.
    void drain(Instance& instance) {
        nivora::testing::OutputEvents out;
        instance.consumer->drain_param_events(out.clap());
        for (std::size_t i = 0; i < out.events.size(); ++i) check(out, i);
    }

    bool any_gesture_running() const { return !running_.empty(); }

private:
    void check(const nivora::testing::OutputEvents& out, std::size_t i) {
        using namespace nivora::product;
        const auto type = out.header(i).type;
        if (type == CLAP_EVENT_PARAM_VALUE) {
            const auto event = out.as<clap_event_param_value_t>(i);
            const ParamSpec* entry = param_spec_by_id(event.param_id);
            require(entry != nullptr, "a value event for an unknown id");
            require(std::isfinite(event.value), "a non-finite value reached the host");
            require(event.value >= entry->min_value && event.value <= entry->max_value,
                    "a value outside the parameter's range reached the host");
            return;
        }
        require(type == CLAP_EVENT_PARAM_GESTURE_BEGIN || type == CLAP_EVENT_PARAM_GESTURE_END,
                "an unexpected event type reached the host");
        const auto event = out.as<clap_event_param_gesture_t>(i);
        require(is_known_param(event.param_id), "a gesture event for an unknown id");
        if (type == CLAP_EVENT_PARAM_GESTURE_BEGIN) {
            require(running_.insert(event.param_id).second, "a gesture began twice");
        } else {
            require(running_.erase(event.param_id) == 1, "a gesture ended that never began");
        }
    }

    std::set<std::uint32_t> running_;
};

// The host's project save (clap.state save); must succeed whatever state the instance is in.
inline std::vector<std::uint8_t> save_project(Instance& instance) {
    OutputStream out;
    require(nivora::shell::save_host_state(*instance.main, out.clap).ok(), "the state does not save");
    return std::move(out.data);
}

// A project saved now must open in a fresh instance and save to the same bytes again.
inline void require_project_round_trip(Instance& instance) {
    const auto saved = save_project(instance);
    Instance fresh;
    InputStream in{saved};
    require(nivora::shell::load_host_state(*fresh.main, in.clap).ok(), "a saved state does not load");
    require(save_project(fresh) == saved, "a saved state does not save to the same bytes");
}

} // namespace fuzz
