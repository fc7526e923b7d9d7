/*
 * Checks UTF-8 against the well-formedness ranges. sequence_length classifies the sequence at one
 * position, returning its length or the negated length of its ill-formed part. Both public
 * functions walk the text by those lengths. One stops at the first bad position; the other writes
 * U+FFFD for each bad part and copies the rest.
 */
#include "framework/json/utf8.h"

#include <cstdint>

namespace nivora::json {
namespace {

// Length of the well-formed sequence starting at `pos`, or the length of the maximal ill-formed
// subpart (at least 1) negated.
int sequence_length(std::string_view text, std::size_t pos) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t lead = byte(pos);
    // ASCII is always one byte. Leads C0, C1, continuation bytes and F5 to FF reach the final else
    // and count as a one-byte bad part.
    if (lead < 0x80) return 1;
    int length = 0;
    // These bounds apply only to the second byte; later bytes always take 80 to BF.
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;  // overlong
        if (lead == 0xED) high = 0x9F; // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;  // overlong
        if (lead == 0xF4) high = 0x8F; // above U+10FFFF
    } else {
        return -1;
    }
    for (int i = 1; i < length; ++i) {
        const std::size_t at = pos + static_cast<std::size_t>(i);
        // A sequence cut off by the end of the text counts the bytes seen so far. For example, "E2
        // 82" at the end gives -2, so both bytes become one U+FFFD.
        if (at >= text.size()) return -i;
        const std::uint8_t b = byte(at);
        const std::uint8_t lo = i == 1 ? low : std::uint8_t{0x80};
        const std::uint8_t hi = i == 1 ? high : std::uint8_t{0xBF};
        // For example, "E0 80" fails at the second byte (below A0) and gives -1. Only the lead is
        // replaced, and 80 is then checked on its own, so the pair yields two U+FFFD.
        if (b < lo || b > hi) return -i;
    }
    return length;
}

} // namespace

std::optional<std::size_t> first_invalid_utf8(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        const int length = sequence_length(text, pos);
        if (length < 0) return pos;
        pos += static_cast<std::size_t>(length);
    }
    return std::nullopt;
}

std::string lossy_utf8(std::string_view text) {
    std::string out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const int length = sequence_length(text, pos);
        if (length > 0) {
            out.append(text.substr(pos, static_cast<std::size_t>(length)));
            pos += static_cast<std::size_t>(length);
        } else {
            // These are the UTF-8 bytes of U+FFFD. pos moves on by at least 1, so the loop always
            // makes progress.
            out += "\xEF\xBF\xBD";
            pos += static_cast<std::size_t>(-length);
        }
    }
    return out;
}

} // namespace nivora::json
