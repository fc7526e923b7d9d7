#include "product/params/clap_text.h"

#include <algorithm>
#include <cstring>

namespace nivora::product {
namespace {

constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

struct LeadByte {
    int continuation_count; // -1: the byte can never start a character
    std::uint8_t second_min;
    std::uint8_t second_max;
};

// The well-formed sequences of Unicode table 3-7: the lead byte fixes the length and the allowed
// range of the second byte (which excludes overlong forms, surrogates and values past U+10FFFF).
LeadByte classify(std::uint8_t b) {
    if (b >= 0xC2 && b <= 0xDF) return {1, 0x80, 0xBF};
    if (b == 0xE0) return {2, 0xA0, 0xBF};
    if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) return {2, 0x80, 0xBF};
    if (b == 0xED) return {2, 0x80, 0x9F};
    if (b == 0xF0) return {3, 0x90, 0xBF};
    if (b >= 0xF1 && b <= 0xF3) return {3, 0x80, 0xBF};
    if (b == 0xF4) return {3, 0x80, 0x8F};
    return {-1, 0, 0};
}

} // namespace

bool copy_to_buffer(std::string_view text, char* buffer, std::uint32_t capacity) {
    if (buffer == nullptr || capacity == 0) return false;
    const std::size_t length = std::min<std::size_t>(text.size(), capacity - 1);
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
    return true;
}

std::string decode_utf8_lossy(const char* text) {
    std::string out;
    if (text == nullptr) return out;
    const std::string_view in(text);
    out.reserve(in.size());
    std::size_t i = 0;
    while (i < in.size()) {
        const auto lead = static_cast<std::uint8_t>(in[i]);
        if (lead < 0x80) {
            out += in[i++];
            continue;
        }
        const LeadByte kind = classify(lead);
        if (kind.continuation_count < 0) {
            out += replacement_character;
            ++i;
            continue;
        }
        // Consume the longest valid prefix; a broken sequence becomes one replacement and the
        // byte that broke it starts the next round.
        std::size_t j = i + 1;
        bool complete = true;
        for (int k = 0; k < kind.continuation_count; ++k, ++j) {
            const std::uint8_t min = k == 0 ? kind.second_min : 0x80;
            const std::uint8_t max = k == 0 ? kind.second_max : 0xBF;
            if (j >= in.size() || static_cast<std::uint8_t>(in[j]) < min ||
                static_cast<std::uint8_t>(in[j]) > max) {
                complete = false;
                break;
            }
        }
        if (complete) {
            out.append(in.substr(i, j - i));
        } else {
            out += replacement_character;
        }
        i = j;
    }
    return out;
}

} // namespace nivora::product
