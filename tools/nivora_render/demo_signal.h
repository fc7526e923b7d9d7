// The built-in demo input: a three-second phrase of plucked notes closed by one drum hit,
// 48 kHz stereo, identical on every run and every machine.
#pragma once

#include <vector>

namespace nivora::render {

inline constexpr double demo_sample_rate = 48000.0;
inline constexpr double demo_seconds = 3.0;

// Interleaved stereo samples, peak at -6 dBFS.
std::vector<float> make_demo_signal();

} // namespace nivora::render
