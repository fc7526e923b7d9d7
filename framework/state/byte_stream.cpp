/*
 * Encodes and decodes binary state over the ByteReader and ByteWriter interfaces. Integers are
 * fixed-width little-endian, doubles are their 64-bit pattern, and byte strings carry a u64 length
 * prefix. read_some may return fewer bytes than asked, and 0 means end of input. read_exact loops
 * to fill a buffer and turns an early end into an error. Every helper passes on the first failure
 * as a Result.
 */
#include "framework/state/byte_stream.h"

#include "framework/json/json_number.h"
#include "framework/json/utf8.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace nivora::state {
namespace {

// The most a read grows its buffer ahead of the bytes that actually arrived.
constexpr std::size_t read_chunk = 64 * 1024;

template <class T>
Result<T> fail(std::string error) {
    return Result<T>::failure(std::move(error));
}

// width is 1, 4 or 8. Bytes are assembled from the highest index down, so bytes 01 02 00 00 with
// width 4 give 0x0201.
Result<std::uint64_t> read_le(ByteReader& reader, std::size_t width) {
    std::array<std::uint8_t, 8> bytes{};
    auto read = read_exact(reader, std::span(bytes.data(), width));
    if (!read) return fail<std::uint64_t>(read.error());
    std::uint64_t value = 0;
    for (std::size_t i = width; i-- > 0;)
        value = (value << 8) | bytes[i];
    return value;
}

// Lowest byte first, the inverse of read_le: 0x0201 at width 4 writes 01 02 00 00.
Result<Unit> write_le(ByteWriter& writer, std::uint64_t value, std::size_t width) {
    std::array<std::uint8_t, 8> bytes{};
    for (std::size_t i = 0; i < width; ++i)
        bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
    return writer.write_all(std::span(bytes.data(), width));
}

} // namespace

// Returns 0 once the bytes are used up, which callers read as end of input. The count check keeps
// memcpy from being handed an empty range.
Result<std::size_t> MemoryReader::read_some(std::span<std::uint8_t> out) {
    const std::size_t count = std::min(out.size(), remaining());
    if (count > 0) std::memcpy(out.data(), bytes_.data() + position_, count);
    position_ += count;
    return count;
}

// Caps each read at the bytes left in the limit and returns 0 once the limit is reached. An inner
// end before the limit is an error, so a short section cannot pass as a complete one.
Result<std::size_t> LimitedReader::read_some(std::span<std::uint8_t> out) {
    if (remaining_ == 0 || out.empty()) return std::size_t{0};
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), remaining_));
    auto read = inner_.read_some(out.first(want));
    if (!read) return read;
    if (*read == 0) return fail<std::size_t>(std::string(end_of_input_error));
    remaining_ -= *read;
    return read;
}

Result<Unit> BytesWriter::write_all(std::span<const std::uint8_t> bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return Unit{};
}

Result<Unit> read_exact(ByteReader& reader, std::span<std::uint8_t> out) {
    std::size_t done = 0;
    while (done < out.size()) {
        auto read = reader.read_some(out.subspan(done));
        if (!read) return fail<Unit>(read.error());
        // A 0 from read_some means the input ended, so the caller never gets a partly filled
        // buffer without an error.
        if (*read == 0) return fail<Unit>(std::string(end_of_input_error));
        done += *read;
    }
    return Unit{};
}

Result<std::uint64_t> read_u64(ByteReader& reader) {
    return read_le(reader, 8);
}

Result<std::uint32_t> read_u32(ByteReader& reader) {
    auto value = read_le(reader, 4);
    if (!value) return fail<std::uint32_t>(value.error());
    // Only 4 bytes were assembled, so the narrowing loses nothing; the same holds for the single
    // byte in read_u8.
    return static_cast<std::uint32_t>(*value);
}

Result<std::uint8_t> read_u8(ByteReader& reader) {
    auto value = read_le(reader, 1);
    if (!value) return fail<std::uint8_t>(value.error());
    return static_cast<std::uint8_t>(*value);
}

Result<double> read_f64(ByteReader& reader) {
    auto value = read_le(reader, 8);
    if (!value) return fail<double>(value.error());
    // Reinterprets the stored bits directly, so a value written by write_f64 reads back with
    // exactly the same bits.
    return std::bit_cast<double>(*value);
}

Result<Bytes> read_bytes(ByteReader& reader, std::uint64_t length) {
    Bytes bytes;
    std::uint64_t remaining = length;
    // Grows the buffer one chunk at a time. A length of 150000 reads 65536, 65536 and then 18928
    // bytes. A false length from bad input fails at end of input after one chunk more than the
    // bytes that actually arrived.
    while (remaining > 0) {
        const std::size_t chunk =
            static_cast<std::size_t>(std::min<std::uint64_t>(remaining, read_chunk));
        const std::size_t old_size = bytes.size();
        bytes.resize(old_size + chunk);
        auto read = read_exact(reader, std::span(bytes.data() + old_size, chunk));
        if (!read) return fail<Bytes>(read.error());
        remaining -= chunk;
    }
    return bytes;
}

// A name is a u64 length prefix followed by that many bytes, which must be valid UTF-8. The error
// reports the byte offset of the first bad sequence.
Result<std::string> read_name(ByteReader& reader) {
    auto length = read_u64(reader);
    if (!length) return fail<std::string>(length.error());
    auto bytes = read_bytes(reader, *length);
    if (!bytes) return fail<std::string>(bytes.error());
    std::string name(as_text(*bytes));
    if (const auto bad = json::first_invalid_utf8(name)) {
        return fail<std::string>("Invalid UTF-8 in name at byte " + json::unsigned_text(*bad));
    }
    return name;
}

// Reads until read_some returns 0. With no input left, it returns an empty Bytes, not an error.
Result<Bytes> read_to_end(ByteReader& reader) {
    Bytes bytes;
    std::array<std::uint8_t, 4096> chunk{};
    for (;;) {
        auto read = reader.read_some(chunk);
        if (!read) return fail<Bytes>(read.error());
        if (*read == 0) return bytes;
        bytes.insert(bytes.end(), chunk.begin(),
                     chunk.begin() + static_cast<std::ptrdiff_t>(*read));
    }
}

// Stops early on end of input and returns the count actually skipped. A caller that needs all of
// length must compare the result.
Result<std::uint64_t> skip(ByteReader& reader, std::uint64_t length) {
    std::array<std::uint8_t, 4096> chunk{};
    std::uint64_t done = 0;
    while (done < length) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(length - done, chunk.size()));
        auto read = reader.read_some(std::span(chunk.data(), want));
        if (!read) return fail<std::uint64_t>(read.error());
        if (*read == 0) break;
        done += *read;
    }
    return done;
}

Result<Unit> write_u64(ByteWriter& writer, std::uint64_t value) {
    return write_le(writer, value, 8);
}
Result<Unit> write_u32(ByteWriter& writer, std::uint32_t value) {
    return write_le(writer, value, 4);
}
Result<Unit> write_u8(ByteWriter& writer, std::uint8_t value) {
    return write_le(writer, value, 1);
}

Result<Unit> write_f64(ByteWriter& writer, double value) {
    return write_le(writer, std::bit_cast<std::uint64_t>(value), 8);
}

Result<Unit> write_bytes(ByteWriter& writer, std::string_view bytes) {
    return writer.write_all(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

Result<Unit> write_bytes(ByteWriter& writer, std::span<const std::uint8_t> bytes) {
    return writer.write_all(bytes);
}

// Writes the layout read_name and read_bytes expect: the u64 length, then the raw bytes. A failed
// length write stops before any bytes are written.
Result<Unit> write_sized(ByteWriter& writer, std::string_view bytes) {
    auto length = write_u64(writer, bytes.size());
    if (!length) return length;
    return write_bytes(writer, bytes);
}

Result<Unit> write_sized(ByteWriter& writer, std::span<const std::uint8_t> bytes) {
    auto length = write_u64(writer, bytes.size());
    if (!length) return length;
    return write_bytes(writer, bytes);
}

// The view aliases bytes, so it is valid only while that Bytes lives and is unchanged.
std::string_view as_text(const Bytes& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

} // namespace nivora::state
