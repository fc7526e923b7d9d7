/*
 * Converts CSS-pixel sizes to host pixels per axis and derives the layout size from the display
 * scale.
 */
#include "shell/gui/gui_size.h"

#include <cmath>
#include <limits>

namespace nivora::shell::gui {

std::uint32_t physical_length(double logical, double scale) {
    const double rounded = std::round(logical * scale);
    // Negative, zero and NaN products all fail this test, as do products that round to 0.
    if (!(rounded > 0.0)) return 0; // also NaN
    constexpr double max = std::numeric_limits<std::uint32_t>::max();
    if (rounded >= max) return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(rounded);
}

PhysicalSize physical_size(LogicalSize logical, double scale) {
    // At display scale 11 the layout is 979 × 423.5; a scale factor of 1.5 gives round(1468.5) =
    // 1469 by round(635.25) = 635.
    return {physical_length(logical.width, scale), physical_length(logical.height, scale)};
}

LogicalSize layout_size(double display_scale) {
    return {layout_width_rem * display_scale, layout_height_rem * display_scale};
}

} // namespace nivora::shell::gui
