// What the undo history needs from the presets: the baseline for step 0, restoring the
// baseline an undo step carries, and the dirty mark after a commit. The preset module
// implements it; an instance without presets has none. [main thread]
#pragma once

#include "framework/state/byte_stream.h"
#include "framework/state/undo_payload.h"

#include <optional>

namespace nivora::shell {

class MainThread;

class PresetLink {
  public:
    virtual ~PresetLink() = default;
    // The "__vesk_plugin_preset_baseline" snapshot of the current baseline, when there is one.
    virtual std::optional<state::DomainSnapshot> baseline_snapshot() const = 0;
    // Restores the baseline from a snapshot an applied undo or redo carried.
    virtual void restore_baseline(MainThread& main, const state::Bytes& snapshot) = 0;
    // Brings the dirty mark up to date (nothing without a baseline).
    virtual void recompute_dirty(MainThread& main) = 0;
};

} // namespace nivora::shell
