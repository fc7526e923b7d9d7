/*
 * Builds a complete PNG in memory and writes it in one go. write_png puts a filter byte in front
 * of each pixel row. It wraps the rows in a zlib stream of stored deflate blocks that ends with an
 * Adler-32 trailer. Then it frames the signature, IHDR, IDAT and IEND as chunks, each carrying a
 * length and a CRC-32 over its type and body.
 */
#include "tests/editor_e2e/png_writer.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <string_view>

namespace nivora::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Table-driven CRC-32 over data from index from to the end; the table is built once, on the first
// call. chunk passes the offset of the type so that the length field is left out of the checksum.
std::uint32_t crc32(const Bytes& data, std::size_t from) {
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = from; i < data.size(); ++i)
        c = table[(c ^ data[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

void put32(Bytes& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void chunk(Bytes& out, std::string_view type, const Bytes& body) {
    // The length counts only the body. For example, IEND has length 0 and its CRC covers just its
    // four type bytes.
    put32(out, static_cast<std::uint32_t>(body.size()));
    const std::size_t start = out.size();
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), body.begin(), body.end());
    put32(out, crc32(out, start));
}

// A zlib stream of stored deflate blocks (at most 65535 bytes each).
Bytes zlib_stored(const Bytes& data) {
    Bytes out{0x78, 0x01};
    std::size_t at = 0;
    do {
        // For 100000 bytes this gives blocks of 65535 and 34465, and only the second is marked
        // last. Empty data still runs once and writes a single empty final block, so the stream
        // stays well formed.
        const std::size_t size = std::min<std::size_t>(65535, data.size() - at);
        const bool last = at + size == data.size();
        out.push_back(last ? 1 : 0);
        // LEN comes first, little-endian, followed by its ones' complement NLEN, as stored blocks
        // require.
        out.push_back(static_cast<std::uint8_t>(size));
        out.push_back(static_cast<std::uint8_t>(size >> 8));
        out.push_back(static_cast<std::uint8_t>(~size));
        out.push_back(static_cast<std::uint8_t>(~size >> 8));
        out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
                   data.begin() + static_cast<std::ptrdiff_t>(at + size));
        at += size;
    } while (at < data.size());
    // Adler-32 of the uncompressed bytes, written big-endian after the last block.
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t byte : data) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    put32(out, (b << 16) | a);
    return out;
}

} // namespace

bool write_png(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height,
               const std::vector<std::uint8_t>& rgb) {
    Bytes rows;
    // Each row is one filter byte plus width*3 pixel bytes; for example, width 2 and height 2 give
    // 2*(6+1) = 14 bytes.
    rows.reserve((width * 3 + 1) * height);
    for (std::uint32_t y = 0; y < height; ++y) {
        rows.push_back(0); // no filter
        const auto row = rgb.begin() + static_cast<std::ptrdiff_t>(y * width * 3);
        rows.insert(rows.end(), row, row + width * 3);
    }
    Bytes header;
    put32(header, width);
    put32(header, height);
    header.insert(header.end(), {8, 2, 0, 0, 0}); // 8-bit RGB, no interlace
    Bytes file{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    chunk(file, "IHDR", header);
    chunk(file, "IDAT", zlib_stored(rows));
    chunk(file, "IEND", {});
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    // False when the file could not be opened or the write failed; the stream state is read before
    // the file closes.
    return static_cast<bool>(out);
}

} // namespace nivora::test
