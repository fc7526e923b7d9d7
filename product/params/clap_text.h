// Text across the clap.params C boundary: copying a value text into the host's buffer and
// reading the host's text as UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace nivora::product {

// Copies at most capacity - 1 bytes of the text (longer texts are cut) followed by a NUL.
// A capacity of 0 or a null buffer writes nothing and returns false.
bool copy_to_buffer(std::string_view text, char* buffer, std::uint32_t capacity);

// Reads a NUL-terminated text as UTF-8; every maximal invalid sequence becomes U+FFFD.
// A null pointer reads as the empty text.
std::string decode_utf8_lossy(const char* text);

} // namespace nivora::product
