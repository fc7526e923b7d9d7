// A preset file's bytes as the plug-in writes them: the state blob (version 0, then
// little-endian 64-bit lengths) holding the "Fields" domain alone.
#pragma once

#include <cstdint>
#include <string>

namespace nivora::testing {

inline std::string preset_file_bytes(const std::string& fields_json) {
    std::string blob;
    const auto put_length = [&](std::uint64_t value) {
        for (int i = 0; i < 8; ++i)
            blob += static_cast<char>(value >> (8 * i));
    };
    put_length(0); // version
    put_length(6);
    blob += "Fields";
    put_length(fields_json.size());
    blob += fields_json;
    put_length(0); // no further domain
    return blob;
}

// A preset that sets Mix (id 0) and Rate (id 3).
inline std::string preset_with(double mix, double rate) {
    return preset_file_bytes(R"({"parameters":{"0":)" + std::to_string(mix) + R"(,"3":)" +
                             std::to_string(rate) + R"(},"properties":{}})");
}

} // namespace nivora::testing
