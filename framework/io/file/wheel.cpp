/*
 * Keeps a sorted preset list and a current preset, and steps through the list with wrap-around.
 * step finds the current preset by binary search with the same order that set_presets sorted by.
 */
#include "framework/io/file/wheel.h"

#include <algorithm>

namespace nivora::io {

void PresetWheel::set_presets(std::vector<PresetPath> presets) {
    sort_presets(presets, order_);
    presets_ = std::move(presets);
}

std::optional<PresetPath> PresetWheel::step(bool forward) {
    if (presets_.empty()) return std::nullopt;
    const std::size_t count = presets_.size();
    // The first preset that sorts after the current one.
    const std::size_t after = static_cast<std::size_t>(
        std::upper_bound(presets_.begin(), presets_.end(), current_, order_) - presets_.begin());
    std::size_t chosen = 0;
    if (forward) {
        chosen = after == count ? 0 : after;
    } else {
        chosen = after == 0 ? count - 1 : after - 1;
        // This skips the current preset itself; for example, with {A,B,C} and current B, after is
        // 2 and B is skipped for A.
        if (presets_[chosen] == current_) chosen = chosen == 0 ? count - 1 : chosen - 1;
    }
    current_ = presets_[chosen];
    return current_;
}

} // namespace nivora::io
