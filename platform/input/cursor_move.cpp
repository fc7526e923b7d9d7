/*
 * Computes one pointer move for a zoom. The current point is scaled about the origin, with a kept
 * sub-pixel remainder added first when the pointer still sits where the last move put it. The
 * result is rounded into the 32-bit range, and the new fraction is returned for the caller to
 * keep.
 */
#include "platform/input/cursor_move.h"

#include <cmath>
#include <limits>

namespace nivora::platform {

namespace {

std::int32_t rounded_and_clamped(double value) {
    // A NaN target, for example from a NaN ratio, becomes 0 rather than reaching a cast whose
    // result would be undefined.
    if (std::isnan(value)) return 0;
    const double rounded = std::round(value);
    // Values at or beyond the int32 limits saturate, because casting an out-of-range double to
    // int32 is undefined.
    if (rounded <= std::numeric_limits<std::int32_t>::min()) {
        return std::numeric_limits<std::int32_t>::min();
    }
    if (rounded >= std::numeric_limits<std::int32_t>::max()) {
        return std::numeric_limits<std::int32_t>::max();
    }
    return static_cast<std::int32_t>(rounded);
}

} // namespace

CursorMoveStep plan_cursor_move(ScreenPoint origin, ScreenPoint current, double ratio,
                                const std::optional<CursorRemainder>& kept) {
    double precise_x = current.x;
    double precise_y = current.y;
    // Example: origin x 0, current x 10, kept x 0.4 at point 10, ratio 1.5. Then 10.4 * 1.5 =
    // 15.6, the target is 16, and a remainder of -0.4 is kept at 16.
    if (kept && kept->point == current) {
        precise_x = current.x + kept->x;
        precise_y = current.y + kept->y;
    }
    const double target_x = origin.x + ratio * (precise_x - origin.x);
    const double target_y = origin.y + ratio * (precise_y - origin.y);
    CursorMoveStep step;
    step.target = {rounded_and_clamped(target_x), rounded_and_clamped(target_y)};
    step.move = !(step.target == current);
    step.remainder = {target_x - step.target.x, target_y - step.target.y, step.target};
    return step;
}

} // namespace nivora::platform
