// Plain parameter values from the units people set them in: percent, hertz on the cut scale and
// milliseconds on the Length curve. Parsing the value texts goes through these too, so a value
// typed into the host and a value written in code land on the same curve. Pure: any thread.
#pragma once

namespace nivora::product {

// The fraction a percent parameter holds: 50 gives 0.5.
double fraction_of_percent(double percent);

// The position of a frequency on the logarithmic 20 Hz..20 kHz cut scale; the frequency is
// clamped to that range first (a NaN stays NaN).
double cut_position(double hz);

// The position of a reverb time on the Length curve: 5 ms or less gives 0, 50 s or more and
// anything not finite give 1 (Infinite).
double length_position(double ms);

} // namespace nivora::product
