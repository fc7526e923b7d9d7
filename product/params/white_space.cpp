#include "product/params/white_space.h"

#include <cstdint>

namespace nivora::product {
namespace {

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// Length in bytes of the white space character that starts the text, or 0. White space code
// points need at most three bytes.
std::size_t white_space_at_front(std::string_view text) {
    if (text.empty()) return 0;
    const auto b0 = static_cast<std::uint8_t>(text[0]);
    if (b0 < 0x80) return is_white_space(b0) ? 1 : 0;
    auto continuation = [&](std::size_t i) {
        return i < text.size() && (static_cast<std::uint8_t>(text[i]) & 0xC0) == 0x80;
    };
    if ((b0 & 0xE0) == 0xC0 && continuation(1)) {
        const char32_t c = (char32_t{b0} & 0x1F) << 6 | (static_cast<std::uint8_t>(text[1]) & 0x3F);
        return c >= 0x80 && is_white_space(c) ? 2 : 0;
    }
    if ((b0 & 0xF0) == 0xE0 && continuation(1) && continuation(2)) {
        const char32_t c = (char32_t{b0} & 0x0F) << 12 |
                           (char32_t{static_cast<std::uint8_t>(text[1])} & 0x3F) << 6 |
                           (static_cast<std::uint8_t>(text[2]) & 0x3F);
        return c >= 0x800 && is_white_space(c) ? 3 : 0;
    }
    return 0;
}

// Length in bytes of the white space character that ends the text, or 0.
std::size_t white_space_at_back(std::string_view text) {
    for (std::size_t length = 1; length <= 3 && length <= text.size(); ++length) {
        const std::size_t start = text.size() - length;
        const auto lead = static_cast<std::uint8_t>(text[start]);
        if ((lead & 0xC0) == 0x80) continue; // a continuation byte: look one further back
        return white_space_at_front(text.substr(start)) == length ? length : 0;
    }
    return 0;
}

} // namespace

std::string_view trim_white_space(std::string_view text) {
    while (const std::size_t n = white_space_at_front(text))
        text.remove_prefix(n);
    while (const std::size_t n = white_space_at_back(text))
        text.remove_suffix(n);
    return text;
}

} // namespace nivora::product
