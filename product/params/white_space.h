// Trimming of Unicode white space (the White_Space property) from UTF-8 text.
#pragma once

#include <string_view>

namespace nivora::product {

// The text without leading and trailing white space characters. Bytes that are not valid UTF-8
// count as ordinary characters.
std::string_view trim_white_space(std::string_view text);

} // namespace nivora::product
