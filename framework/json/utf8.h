// UTF-8 checks for texts that come from outside (state blobs, file paths).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace nivora::json {

// The byte position of the first sequence that is not well-formed UTF-8 (overlong forms,
// surrogates and code points above U+10FFFF included), or nothing for a valid text.
std::optional<std::size_t> first_invalid_utf8(std::string_view text);

// The text with each ill-formed sequence replaced by U+FFFD (one per maximal ill-formed
// subpart), so that it can always be written.
std::string lossy_utf8(std::string_view text);

} // namespace nivora::json
