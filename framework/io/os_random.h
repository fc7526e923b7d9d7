// Random words from the operating system, for names that must not collide.
#pragma once

#include <cstdint>

namespace nivora::io {

// [any thread, not the audio thread] A word from the system's random source; where none
// answers, one mixed from the clock, the process and a counter (unique, not secret).
std::uint64_t os_random_word();

} // namespace nivora::io
