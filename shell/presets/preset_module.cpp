/*
 * Runs an instance's preset steps on the main-thread tick, keeping the preset tree, the current
 * preset, one pending load, the baseline and the "PresetMeta" domain. The scan thread and the menu
 * and save-dialog callbacks only wake the host; the tick then takes their results here and turns
 * them into load requests, saves or a new list. A load is checked, then applied, then recorded as
 * a clean baseline whose content hash the dirty mark is compared against. The undo module keeps
 * these baselines in its steps and hands them back through restore_baseline and
 * restore_baseline_after_host_load.
 */
#include "shell/presets/preset_module.h"

#include "framework/io/directories.h"
#include "framework/log/logger.h"
#include "framework/state/domain_names.h"
#include "shell/main_thread/main_thread.h"
#include "shell/main_thread/tick.h"
#include "shell/presets/content_hash.h"
#include "shell/presets/preset_check.h"
#include "shell/presets/preset_file.h"
#include "shell/presets/preset_menu.h"
#include "shell/undo/undo_module.h"

#include <charconv>
#include <system_error>

namespace nivora::shell {
namespace {

constexpr std::string_view log_target = "vesk_plugin::shell::presets";

// Merges the lambdas into one visitor, so std::visit picks the lambda that matches the message's
// alternative type.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
// Lets Overloaded{...} deduce its bases from the lambdas it is given.
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// Lowercase hex without leading zeros, for example 255 gives "ff"; a 64-bit value needs at most 16
// hex digits, so the buffer always fits.
std::string hex(std::uint64_t value) {
    char buffer[16];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, 16).ptr;
    return std::string(buffer, end);
}

// Host or callback may be null, the host pointer after the destructor has cleared the wake target;
// nothing is asked then.
void wake(const clap_host_t* host) {
    if (host != nullptr && host->request_callback != nullptr) host->request_callback(host);
}

} // namespace

// wake_target_ copies the host pointer into shared storage so callbacks can outlive the module and
// still see it cleared.
PresetModule::PresetModule(const clap_host_t* host, Options options)
    : host_(host), folder_(std::move(options.folder)), platform_(std::move(options.platform)),
      scan_period_(options.scan_period), menu_owner_(platform::MenuEventChannel::new_owner()),
      wake_target_(std::make_shared<const clap_host_t*>(host)) {}

// The scan thread stops first, since its callback wakes the host. Then the shared wake target is
// cleared so late menu or dialog callbacks wake nobody. Last, this owner's unread menu choices are
// dropped from the channel.
PresetModule::~PresetModule() {
    discovery_.reset();
    *wake_target_ = nullptr;
    platform::MenuEventChannel::global().discard(menu_owner_);
}

void PresetModule::start_scanning() {
    // A second call keeps the running scan.
    if (discovery_) return;
    const clap_host_t* host = host_;
    // The callback captures the raw host, not this module, and only wakes the host;
    // refresh_preset_list takes the newest tree in the tick.
    discovery_ = std::make_unique<io::PresetDiscovery>(
        folder_, std::vector<std::string>{std::string(preset_extension)}, [host] { wake(host); },
        scan_period_);
}

// Both paths are normalized lexically, without touching the disk or resolving links. With folder
// /p, /p/Bass/a.nvr gives {"Bass","a.nvr"}; /p/../x starts with ".." and /p itself gives ".", both
// outside. Paths with different roots give an empty relative path, also outside. With an empty
// folder nothing is inside.
std::optional<io::PresetPath> PresetModule::inside_folder(const std::filesystem::path& path) const {
    if (folder_.empty()) return std::nullopt;
    const std::filesystem::path relative =
        path.lexically_normal().lexically_relative(folder_.lexically_normal());
    if (relative.empty() || *relative.begin() == "." || *relative.begin() == "..")
        return std::nullopt;
    io::PresetPath components;
    for (const std::filesystem::path& component : relative)
        components.push_back(display_path(component));
    return components;
}

void PresetModule::request_load(const std::filesystem::path& path, bool wake_host) {
    const std::filesystem::path absolute = io::absolute_path(path);
    // The wheel moves to the preset at once, before the load has been tried.
    if (auto relative = inside_folder(absolute)) wheel_.set_current(std::move(*relative));
    // Only one load waits: a later request in the same tick replaces the earlier one.
    pending_load_ = absolute;
    if (wake_host) wake(host_);
}

// Passes wake = false: the default is requested during setup and loaded by the construction tick.
void PresetModule::request_default_preset() {
    if (folder_.empty()) return;
    const std::filesystem::path file =
        folder_ /
        io::path_from_utf8(std::string(default_preset_name) + "." + std::string(preset_extension));
    std::error_code error;
    const bool exists = std::filesystem::exists(file, error);
    // When the check itself fails, the load reports what is wrong.
    if (exists || error) request_load(file, false);
}

bool PresetModule::restore_baseline_after_host_load(MainThread& main) {
    // The loaded project decides the sound; a preset requested before or during this tick would
    // overwrite it.
    pending_load_.reset();
    // update_dirty_mark later in this tick drops any load requested after this point and clears
    // the flag.
    drop_loads_this_tick_ = true;
    // Stays empty unless the undo head holds a decodable baseline; with none, a Changed dirty
    // check marks the preset dirty outright.
    baseline_ = {};
    if (undo_ == nullptr) return false;
    const UndoHistory& history = undo_->history();
    const state::DomainSnapshot* stored =
        history.domain_at(history.head(), state::preset_baseline_snapshot_name);
    if (stored == nullptr) return false;
    auto snapshot = decode_snapshot(stored->payload);
    if (!snapshot) {
        push_error(main,
                   "Error decoding preset baseline from loaded undo history: " + snapshot.error());
        return false;
    }
    baseline_ = {true, snapshot->clean_content_hash};
    return true;
}

void PresetModule::handle_menu_selection(MainThread& main) {
    take_menu_choice();
    take_save_choice(main);
}

// All ids for this owner are taken; the last one with the preset prefix wins and the others are
// dropped.
void PresetModule::take_menu_choice() {
    std::optional<std::string> chosen;
    for (std::string& id : platform::MenuEventChannel::global().take(menu_owner_)) {
        if (id.starts_with(preset_menu_prefix)) chosen = std::move(id);
    }
    if (!chosen) return;
    // The id went through a process-wide channel: it must name a file inside the preset folder.
    const auto relative = preset_from_menu_id(*chosen);
    const std::filesystem::path path =
        relative ? io::join(folder_, *relative) : std::filesystem::path();
    // Two checks: the id's components must be plain names, and the joined path must still lie
    // inside the folder. For example, "PRESET:Bass/\a.nvr" gives folder/Bass/a.nvr.
    if (!relative || !inside_folder(path)) {
        log::write(log::Level::Error, log_target,
                   "Rejected preset menu item outside the preset folder: " + *chosen);
        return;
    }
    request_load(path);
}

void PresetModule::refresh_preset_list(MainThread& /*main*/) {
    if (!discovery_) return;
    // Only a finished scan replaces the tree; the wheel gets its flattened list for stepping.
    if (auto tree = discovery_->take_newest()) {
        tree_ = std::move(*tree);
        wheel_.set_presets(io::flatten(tree_));
    }
}

void PresetModule::handle_message(MainThread& main, TickContext& /*tick*/,
                                  const PresetMessage& message) {
    namespace m = editor_message;
    std::visit(
        Overloaded{
            [&](const m::LoadNextPreset& next) { step_preset(next.forward); },
            [&](const m::OpenPresetFolder&) { open_preset_folder(); },
            [&](const m::OpenPresetSelection& at) { open_preset_selection(main, at.x, at.y); },
            [&](const m::SavePreset&) { save_preset(main); },
        },
        message);
}

void PresetModule::step_preset(bool forward) {
    // Nothing happens when the wheel has no next preset to give.
    if (auto next = wheel_.step(forward)) request_load(io::join(folder_, *next));
}

void PresetModule::open_preset_folder() {
    if (!platform_.open_folder || folder_.empty()) return;
    auto opened = platform_.open_folder(folder_);
    if (!opened)
        log::write(log::Level::Error, log_target, "Error opening preset folder: " + opened.error());
}

void PresetModule::open_preset_selection(MainThread& main, double x, double y) {
    const std::uintptr_t window = platform_.editor_window ? platform_.editor_window(main) : 0;
    // The menu needs both a menu service and an open editor window; otherwise the request is
    // ignored silently.
    if (!platform_.menu || window == 0) return;
    platform::MenuPopup popup;
    popup.parent_window = window;
    popup.x = x;
    popup.y = y;
    popup.items = build_preset_menu(tree_, default_preset_name);
    popup.owner = menu_owner_;
    // The callback holds the shared wake target, not this module, so a menu closing after the
    // module is gone does nothing.
    popup.on_chosen = [target = wake_target_] { wake(*target); };
    auto shown = platform_.menu->show(popup);
    if (!shown) {
        log::write(log::Level::Error, log_target,
                   "Error creating preset selection menu: " + shown.error());
        return;
    }
    // A modal menu has its choice in the channel now; a non-modal one reports it later, and
    // the tick's menu step picks it up.
    take_menu_choice();
}

void PresetModule::save_preset(MainThread& main) {
    if (!platform_.save_dialog) {
        log::write(log::Level::Error, log_target,
                   "Error saving preset: no save dialog on this system");
        return;
    }
    platform::SaveDialogOptions options;
    options.parent_window = platform_.editor_window ? platform_.editor_window(main) : 0;
    options.title = "Save Nivora Preset";
    options.start_folder = folder_;
    options.filter_name = "Nivora Preset";
    options.extension = std::string(preset_extension);
    // in_show tells the callback whether show is still running. If it answers during show, it does
    // not wake the host, because take_save_choice right below finishes the save. If it answers
    // later, it stores the answer and wakes the host, and handle_menu_selection finishes it in
    // that tick.
    save_answer_->in_show = true;
    platform_.save_dialog->show(options, [answer = save_answer_, target = wake_target_](
                                             platform::SaveDialog::Chosen chosen) {
        answer->chosen = std::move(chosen);
        if (!answer->in_show) wake(*target);
    });
    save_answer_->in_show = false;
    take_save_choice(main);
}

void PresetModule::take_save_choice(MainThread& main) {
    if (!save_answer_->chosen) return;
    // The answer is moved out and cleared before saving, so it is handled once.
    platform::SaveDialog::Chosen chosen = std::move(*save_answer_->chosen);
    save_answer_->chosen.reset();
    finish_save(main, std::move(chosen));
}

void PresetModule::finish_save(MainThread& main, platform::SaveDialog::Chosen chosen) {
    // An error means the dialog could not be shown; an empty path means the user cancelled.
    if (!chosen) {
        log::write(log::Level::Error, log_target,
                   "Error opening the save dialog: " + chosen.error());
        return;
    }
    if (!*chosen) return; // cancelled
    const std::filesystem::path picked = io::absolute_path(**chosen);
    std::filesystem::path target = picked;
    // The extension is forced. For example, /p/Lead.txt becomes /p/Lead.nvr. A picked /p/Lead.nvr
    // stays the same and is overwritten, because the dialog already asked about it.
    target.replace_extension(preset_extension);
    // The dialog asked before replacing the file the user picked, never the one the new
    // extension turns it into.
    std::error_code error;
    // When exists itself fails it returns false, and the save goes ahead.
    if (target != picked && std::filesystem::exists(target, error)) {
        push_error(main, "Error creating preset file " + display_path(target) + ": $nThe name " +
                             display_path(picked.filename()) + " becomes " +
                             display_path(target.filename()) +
                             ", and a preset of that name already exists. Nothing was saved.");
        return;
    }
    auto saved = save_preset_file(target, main.tick_state.domains);
    if (!saved) {
        push_error(main, saved.error());
        return;
    }
    if (auto relative = inside_folder(target)) wheel_.set_current(std::move(*relative));
    update_meta_for_file(target);
    // The saved file becomes the current preset with a clean mark, and its baseline is stored as
    // an after-save step.
    take_baseline_now(main, true);
}

bool PresetModule::load_requested_preset(MainThread& main, TickContext& /*tick*/) {
    if (!pending_load_) return false;
    const std::filesystem::path path = std::move(*pending_load_);
    // Cleared before loading, so a failing file is not tried again on every tick.
    pending_load_.reset();
    // Read once without touching anything first: a file that breaks after its values would
    // otherwise leave them applied beside the error.
    load_outcome_ = check_preset_file(path);
    // The checked result is replaced by the load's result only when the check passed; either one
    // stays readable through take_load_outcome.
    if (*load_outcome_) load_outcome_ = load_preset_file(path, main.tick_state.domains);
    if (!*load_outcome_) {
        push_error(main, load_outcome_->error().message);
        return false;
    }
    update_meta_for_file(path);
    return true;
}

// The display name is the file stem, so Bass/Lead.nvr gives "Lead", or empty when the stem has no
// UTF-8 form. The path field is set only inside the folder. A file just loaded or saved counts as
// clean.
void PresetModule::update_meta_for_file(const std::filesystem::path& path) {
    state::PresetMeta meta;
    meta.display_name = io::utf8_from_path(path.stem()).value_or("");
    if (inside_folder(path)) {
        meta.path_in_preset_dir =
            display_path(path.lexically_normal().lexically_relative(folder_.lexically_normal()));
    }
    meta.dirty = false;
    meta_domain_.set(std::move(meta));
}

void PresetModule::take_baseline(MainThread& main) {
    take_baseline_now(main, false);
}

void PresetModule::take_baseline_now(MainThread& main, bool after_save) {
    // The baseline is the hash of the current fields, so any later edit that changes the hash
    // shows as dirty.
    baseline_ = {true, content_hash(main.fields)};
    if (undo_ == nullptr) return;
    // Dereferencing is valid because the baseline was made present just above.
    const state::DomainSnapshot snapshot = *baseline_snapshot();
    if (after_save) {
        undo_->store_baseline_after_save(snapshot);
    } else {
        undo_->store_baseline_after_load(snapshot);
    }
}

void PresetModule::update_dirty_mark(MainThread& main, DirtyCheck level) {
    // The drop flag is consumed on every call, so it affects only the tick of the host load.
    if (std::exchange(drop_loads_this_tick_, false)) pending_load_.reset();
    // Without a baseline there is no hash to compare, so a change marks the preset dirty directly.
    if (level == DirtyCheck::Changed && !baseline_.present) {
        state::PresetMeta meta = meta_domain_.get();
        meta.dirty = true;
        meta_domain_.set(std::move(meta));
        return;
    }
    if (level != DirtyCheck::None) recompute_dirty(main);
}

std::optional<state::DomainSnapshot> PresetModule::baseline_snapshot() const {
    if (!baseline_.present) return std::nullopt;
    // The snapshot carries the current meta with the clean hash, so undoing restores the name and
    // path along with the baseline.
    return state::DomainSnapshot{
        std::string(state::preset_baseline_snapshot_name),
        encode_snapshot(make_snapshot(meta(), baseline_.clean_content_hash))};
}

void PresetModule::restore_baseline(MainThread& main, const state::Bytes& payload) {
    auto snapshot = decode_snapshot(payload);
    if (!snapshot) {
        push_error(main, "Error decoding preset baseline from undo history: " + snapshot.error());
        return;
    }
    log::write(log::Level::Info, log_target,
               "preset: baseline_restore name=" + snapshot->display_name +
                   " hash=" + hex(snapshot->clean_content_hash));
    // Restores the baseline, name and path but leaves the dirty flag; recompute_dirty sets it
    // against the restored hash.
    baseline_ = {true, snapshot->clean_content_hash};
    state::PresetMeta meta = meta_domain_.get();
    meta.display_name = snapshot->display_name;
    meta.path_in_preset_dir = snapshot->path_in_preset_dir;
    meta_domain_.set(std::move(meta));
}

void PresetModule::recompute_dirty(MainThread& main) {
    // With no baseline the dirty mark is left as it is.
    if (!baseline_.present) return;
    const std::uint64_t current = content_hash(main.fields);
    const bool dirty = current != baseline_.clean_content_hash;
    log::write(log::Level::Info, log_target,
               "preset: dirty_recompute clean=" + hex(baseline_.clean_content_hash) +
                   " current=" + hex(current) + (dirty ? " dirty=true" : " dirty=false"));
    state::PresetMeta meta = meta_domain_.get();
    meta.dirty = dirty;
    meta_domain_.set(std::move(meta));
}

} // namespace nivora::shell
