// Parameter value texts as hosts pass them to text_to_value: any bytes, for every parameter.
// Input: one byte choosing the parameter (the last choice is an unknown id), then the text.
#include "product/params/param_table.h"
#include "product/params/value_text.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string_view>

namespace {

void require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "value_text fuzz: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace nivora::product;
    if (size == 0) return 0;
    const std::size_t choice = data[0] % (param_count + 1);
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

    if (choice == param_count) {
        require(!parse_value(12345, text), "an unknown id parsed");
        return 0;
    }
    const ParamSpec& entry = param_table()[choice];
    const auto value = parse_value(entry.id, text);
    if (!value) return 0;

    const auto shown = format_value(entry.id, *value);
    require(shown.has_value(), "a parsed value has no text");
    // Positions on the cut-frequency and length curves: always on the curve, and the text we
    // show for one reads back (percent, decibel and hertz texts carry units that the number
    // syntax rejects, by design).
    if (entry.value_class == ValueClass::CutFrequency || entry.value_class == ValueClass::Length) {
        require(std::isnan(*value) || (*value >= 0.0 && *value <= 1.0), "a position outside [0, 1]");
        require(parse_value(entry.id, *shown).has_value(), "a shown position text does not parse");
    }
    return 0;
}
