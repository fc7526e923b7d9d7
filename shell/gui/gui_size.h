// Editor sizes. The logical size is in CSS pixels; the physical size, in the host's pixels, is
// always derived from it: round(logical × scale factor) per axis, kept within 0..2^32-1.
#pragma once

#include <cstdint>

namespace nivora::shell::gui {

struct LogicalSize {
    double width = 0.0;
    double height = 0.0;
};

struct PhysicalSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    bool operator==(const PhysicalSize&) const = default;
};

// The editor's fixed layout: 89 × 38.5 rem.
inline constexpr double layout_width_rem = 89.0;
inline constexpr double layout_height_rem = 38.5;

// round(logical × scale), clamped to the 32-bit range; NaN counts as 0.
std::uint32_t physical_length(double logical, double scale);
PhysicalSize physical_size(LogicalSize logical, double scale);
// The layout at this display scale (CSS pixels per rem).
LogicalSize layout_size(double display_scale);

} // namespace nivora::shell::gui
