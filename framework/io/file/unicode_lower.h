// Unicode lower case of UTF-8 text, for ordering preset names without regard to letter case.
#pragma once

#include <string>
#include <string_view>

namespace nivora::io {

// Every code point replaced by its Unicode lower-case form (U+0130 becomes "i" and a combining
// dot above, as in the full mapping). Bytes that are not well-formed UTF-8 are copied as they
// are. [any thread]
std::string unicode_lower(std::string_view utf8);

} // namespace nivora::io
