// Pieces the fuzz targets share: a failed check that libFuzzer reports as a crash, host streams
// over memory, and an instance's main-thread half with every state domain, driven as the plug-in
// drives it but without loading the binary (so the fuzzer sees the coverage).
#pragma once

#include "framework/log/logger.h"
#include "framework/state/domain_names.h"
#include "framework/state/preset_meta.h"
#include "framework/state/undo_state_domain.h"
#include "shell/host/host_extensions.h"
#include "shell/main_thread/main_thread.h"
#include "shell/main_thread/tick.h"
#include "shell/main_thread/tick_hooks.h"
#include "shell/util/param_event_queue.h"
#include "tests/host/test_host.h"

#include <clap/all.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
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

class MetaPresets final : public nivora::shell::PresetHooks {
public:
    nivora::state::StateDomain& preset_meta_domain() override { return meta; }
    nivora::state::PresetMetaDomain meta{std::string(nivora::state::preset_meta_domain_name),
                                         nivora::state::PresetMeta{std::nullopt, "Default", false}, true};
};

// The history kept as its persisted form, which is all the undo domain needs. Like the real
// history after construction it holds one step, so that a save always loads again.
class StoredUndo final : public nivora::shell::UndoHooks, public nivora::state::UndoDomainHook {
public:
    StoredUndo() { history.steps.emplace_back(); }

    nivora::state::StateDomain& undo_domain() override { return domain; }
    nivora::state::UndoPayload undo_payload() const override { return history; }
    void replace_history(nivora::state::UndoPayload payload) override { history = std::move(payload); }
    std::string editor_detail() const override { return R"({"canUndo":false,"canRedo":false})"; }

    nivora::state::UndoPayload history;
    nivora::state::UndoStateDomain domain{*this};
};

// A constructed instance's main-thread half with a host that offers clap.params, an open
// editor, the PresetMeta and Undo domains, and (after `activate`) the parameter event queue.
struct Instance {
    Instance() {
        silence_log();
        main = std::make_unique<nivora::shell::MainThread>(host.clap(), nivora::shell::FieldStore::create_pair());
        main->tempo = std::make_shared<nivora::shell::TempoHolder>();
        main->host_extensions.params = static_cast<const clap_host_params_t*>(
            nivora::shell::query_host_extension(host.clap(), CLAP_EXT_PARAMS));
        auto counting = std::make_unique<CountingEditor>();
        editor = counting.get();
        main->tick_state.install_editor_host(std::move(counting));
        main->tick_state.install_presets(std::make_unique<MetaPresets>());
        main->tick_state.install_undo(std::make_unique<StoredUndo>());
        nivora::shell::construction_tick(*main);
        host.record_calls = false;
    }

    void activate() {
        auto queue = nivora::shell::make_param_event_queue();
        main->queue_producer.emplace(std::move(queue.producer));
        consumer.emplace(std::move(queue.consumer));
    }

    nivora::testing::TestHost host;
    std::unique_ptr<nivora::shell::MainThread> main;
    CountingEditor* editor = nullptr;
    std::optional<nivora::shell::ParamEventConsumer> consumer;
};

} // namespace fuzz
