// Stepping through the preset list: the sorted list, the current preset, next and previous
// with wrap-around. [main thread]
#pragma once

#include "framework/io/file/preset_order.h"

#include <optional>
#include <string>
#include <vector>

namespace nivora::io {

class PresetWheel {
  public:
    explicit PresetWheel(std::string default_name) : order_(std::move(default_name)) {}

    // Replaces the list by the presets of a scan, sorted by PresetOrder.
    void set_presets(std::vector<PresetPath> presets);
    const std::vector<PresetPath>& presets() const { return presets_; }

    // The preset last requested or saved inside the preset folder; empty at first. It need not
    // be in the list.
    void set_current(PresetPath current) { current_ = std::move(current); }
    const PresetPath& current() const { return current_; }

    // The next (forward) or previous preset, which becomes the current one; nothing for an
    // empty list. Forward takes the first preset after the current one, or the first of the
    // list. Backward takes the nearest preset before the current one, or the last of the list.
    std::optional<PresetPath> step(bool forward);

    const PresetOrder& order() const { return order_; }

  private:
    PresetOrder order_;
    std::vector<PresetPath> presets_;
    PresetPath current_;
};

} // namespace nivora::io
