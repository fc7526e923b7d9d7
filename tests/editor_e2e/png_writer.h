// Writes 8-bit RGB pixels as a PNG that any viewer opens: stored (uncompressed) deflate blocks,
// so no compression library is needed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace nivora::test {

// `rgb` holds width × height × 3 bytes, row by row. False when the file cannot be written.
bool write_png(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height,
               const std::vector<std::uint8_t>& rgb);

} // namespace nivora::test
