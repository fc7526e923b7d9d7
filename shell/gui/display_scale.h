// The editor's display scale: its root font size in CSS pixels per rem, one setting for all
// instances of the user.
#pragma once

#include <cmath>

namespace nivora::shell::gui {

inline constexpr double default_display_scale = 11.0;
inline constexpr double min_display_scale = 8.0;
inline constexpr double max_display_scale = 14.0;

// Values come from a file other programs may write and from the document; anything the editor
// could not have set (not finite, outside 8..14) becomes the default.
inline double sanitize_display_scale(double value) {
    if (!std::isfinite(value) || value < min_display_scale || value > max_display_scale) {
        return default_display_scale;
    }
    return value;
}

} // namespace nivora::shell::gui
