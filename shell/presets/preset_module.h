// The preset module of an instance: the preset folder and its scan, the preset list with the
// current preset, load requests, the "PresetMeta" domain, the baseline and the dirty mark, run
// as the preset steps of the main-thread tick. Main thread only, except the scan thread it owns.
#pragma once

#include "framework/io/file/discovery.h"
#include "framework/io/file/wheel.h"
#include "framework/state/preset_meta.h"
#include "shell/main_thread/tick_hooks.h"
#include "shell/presets/preset_baseline.h"
#include "shell/presets/preset_file.h"
#include "shell/presets/preset_platform.h"
#include "shell/undo/preset_link.h"

#include <chrono>
#include <clap/all.h>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace nivora::shell {

class UndoModule;

inline constexpr std::string_view default_preset_name = "Init Preset";
inline constexpr std::string_view preset_extension = "nvr";

class PresetModule final : public PresetHooks, public PresetLink {
  public:
    struct Options {
        // Absolute; empty when the folder could not be determined (no presets on disk then).
        std::filesystem::path folder;
        PresetPlatform platform;
        std::chrono::milliseconds scan_period = std::chrono::seconds(5);
    };

    // [main thread] `host` is asked for main-thread callbacks; it outlives the module.
    PresetModule(const clap_host_t* host, Options options);
    // [main thread] Stops the scan thread and forgets this instance's menu choices.
    ~PresetModule() override;
    PresetModule(const PresetModule&) = delete;
    PresetModule& operator=(const PresetModule&) = delete;

    // [main thread] Starts the scan thread: a scan at once, then one per scan period.
    void start_scanning();
    // [main thread] The undo module that keeps baselines in its steps (may stay unset).
    void link_undo(UndoModule* undo) { undo_ = undo; }

    // [main thread] Requests a load of `path` (made absolute) in the next tick's load step and
    // makes it the current preset when it lies inside the preset folder. `wake` asks the host
    // for a main-thread callback.
    void request_load(const std::filesystem::path& path, bool wake = true);
    // [main thread] At construction: requests the default preset when its file exists in the
    // preset folder, or when that cannot be checked.
    void request_default_preset();

    const std::filesystem::path& folder() const { return folder_; }
    const io::PresetWheel& wheel() const { return wheel_; }
    const io::PresetFolderNode& tree() const { return tree_; }
    const std::optional<std::filesystem::path>& pending_load() const { return pending_load_; }
    // [main thread] How the newest load the tick performed went, until taken.
    std::optional<Result<Unit, PresetFileError>> take_load_outcome() {
        return std::exchange(load_outcome_, std::nullopt);
    }
    const state::PresetMeta& meta() const { return meta_domain_.get(); }
    state::PresetMetaDomain& meta_domain() { return meta_domain_; }
    const PresetBaseline& baseline() const { return baseline_; }
    std::uint64_t menu_owner() const { return menu_owner_; }

    // PresetHooks
    state::StateDomain& preset_meta_domain() override { return meta_domain_; }
    bool restore_baseline_after_host_load(MainThread& main) override;
    void handle_menu_selection(MainThread& main) override;
    void refresh_preset_list(MainThread& main) override;
    void handle_message(MainThread& main, TickContext& tick, const PresetMessage& message) override;
    bool load_requested_preset(MainThread& main, TickContext& tick) override;
    void take_baseline(MainThread& main) override;
    void update_dirty_mark(MainThread& main, DirtyCheck level) override;

    // PresetLink
    std::optional<state::DomainSnapshot> baseline_snapshot() const override;
    void restore_baseline(MainThread& main, const state::Bytes& snapshot) override;
    void recompute_dirty(MainThread& main) override;

  private:
    void step_preset(bool forward);
    void open_preset_folder();
    void open_preset_selection(MainThread& main, double x, double y);
    void save_preset(MainThread& main);
    // Saves to the path the save dialog answered with, once it has answered.
    void take_save_choice(MainThread& main);
    void finish_save(MainThread& main, platform::SaveDialog::Chosen chosen);
    // Requests the preset of the newest choice this instance's menus reported.
    void take_menu_choice();
    void update_meta_for_file(const std::filesystem::path& path);
    void take_baseline_now(MainThread& main, bool after_save);
    // The path relative to the preset folder, as its components, when it lies inside it.
    std::optional<io::PresetPath> inside_folder(const std::filesystem::path& path) const;

    const clap_host_t* host_;
    const std::filesystem::path folder_;
    const PresetPlatform platform_;
    const std::chrono::milliseconds scan_period_;
    const std::uint64_t menu_owner_;
    // Shared with the menus' callbacks, which may fire after this module is gone: cleared then.
    std::shared_ptr<const clap_host_t*> wake_target_;
    // The save dialog's answer, shared with its callback (a dialog of the editor process answers
    // in a later tick, possibly after this module is gone).
    struct SaveAnswer {
        std::optional<platform::SaveDialog::Chosen> chosen;
        bool in_show = false; // answered during `show`: this tick finishes the save itself
    };
    std::shared_ptr<SaveAnswer> save_answer_ = std::make_shared<SaveAnswer>();

    io::PresetWheel wheel_{std::string(default_preset_name)};
    io::PresetFolderNode tree_;
    std::optional<std::filesystem::path> pending_load_;
    std::optional<Result<Unit, PresetFileError>> load_outcome_;
    // A host state load happened in this tick: load requests of this tick are dropped.
    bool drop_loads_this_tick_ = false;
    state::PresetMetaDomain meta_domain_{"PresetMeta", state::PresetMeta{}, true};
    PresetBaseline baseline_;
    UndoModule* undo_ = nullptr;
    std::unique_ptr<io::PresetDiscovery> discovery_; // last: its thread stops first
};

} // namespace nivora::shell
