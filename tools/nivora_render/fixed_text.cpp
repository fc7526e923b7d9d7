#include "tools/nivora_render/fixed_text.h"

#include <charconv>

namespace nivora::render {

std::string fixed_text(double value, int decimals) {
    char buffer[400]; // the longest finite double in fixed notation fits
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals).ptr;
    return std::string(buffer, end);
}

} // namespace nivora::render
