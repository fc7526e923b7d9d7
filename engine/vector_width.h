#pragma once

namespace nivora::engine {

// The band loops run eight bands at a time where the processor and the OS support AVX2, else
// four. Every lane does the same IEEE operations either way, so both give bit-identical output;
// tests turn the wide loops off to prove it.
//
// Objects choose at configure() (main thread); the audio thread only reads what they chose.
bool wide_vectors_supported();
bool wide_vectors_enabled();
// [main thread] Takes effect at the next configure(); has no effect where not supported.
void set_wide_vectors_enabled(bool enabled);

} // namespace nivora::engine
