// Byte readers and writers for state blobs, and the little-endian integers they are made of.
//
// Every length in a blob comes from outside (a project file, a preset someone sent), so nothing
// here allocates from a length before the bytes are there: `read_bytes` grows its buffer chunk
// by chunk as data arrives, and a blob that claims 2^60 bytes fails at the end of its input.
#pragma once

#include "framework/result.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nivora::state {

using Bytes = std::vector<std::uint8_t>;

// The error every reader gives when its input ends before the bytes asked for.
inline constexpr std::string_view end_of_input_error = "Unexpected end of state data";

class ByteReader {
  public:
    virtual ~ByteReader() = default;
    // At most out.size() bytes; 0 only at the end of the input.
    virtual Result<std::size_t> read_some(std::span<std::uint8_t> out) = 0;
};

class ByteWriter {
  public:
    virtual ~ByteWriter() = default;
    // All of `bytes`, or an error.
    virtual Result<Unit> write_all(std::span<const std::uint8_t> bytes) = 0;
};

// Reads from a byte span.
class MemoryReader final : public ByteReader {
  public:
    explicit MemoryReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    Result<std::size_t> read_some(std::span<std::uint8_t> out) override;
    std::size_t remaining() const { return bytes_.size() - position_; }

  private:
    std::span<const std::uint8_t> bytes_;
    std::size_t position_ = 0;
};

// The next `limit` bytes of another reader: past them it reports the end of input. An inner
// reader that ends early is an error, so a truncated payload never passes as a short one.
class LimitedReader final : public ByteReader {
  public:
    LimitedReader(ByteReader& inner, std::uint64_t limit) : inner_(inner), remaining_(limit) {}
    Result<std::size_t> read_some(std::span<std::uint8_t> out) override;
    std::uint64_t remaining() const { return remaining_; }

  private:
    ByteReader& inner_;
    std::uint64_t remaining_;
};

// Appends to a byte buffer.
class BytesWriter final : public ByteWriter {
  public:
    Result<Unit> write_all(std::span<const std::uint8_t> bytes) override;
    const Bytes& bytes() const { return bytes_; }
    Bytes take() { return std::move(bytes_); }

  private:
    Bytes bytes_;
};

// Fills `out` completely, or fails with the end-of-input error.
Result<Unit> read_exact(ByteReader& reader, std::span<std::uint8_t> out);
Result<std::uint64_t> read_u64(ByteReader& reader);
Result<std::uint32_t> read_u32(ByteReader& reader);
Result<std::uint8_t> read_u8(ByteReader& reader);
Result<double> read_f64(ByteReader& reader);
// Exactly `length` bytes, memory growing only as they arrive.
Result<Bytes> read_bytes(ByteReader& reader, std::uint64_t length);
// An 8-byte length and that many bytes of valid UTF-8.
Result<std::string> read_name(ByteReader& reader);
// Everything up to the end of the input.
Result<Bytes> read_to_end(ByteReader& reader);
// Reads and drops up to `length` bytes; the number dropped (less only at the end of input).
Result<std::uint64_t> skip(ByteReader& reader, std::uint64_t length);

Result<Unit> write_u64(ByteWriter& writer, std::uint64_t value);
Result<Unit> write_u32(ByteWriter& writer, std::uint32_t value);
Result<Unit> write_u8(ByteWriter& writer, std::uint8_t value);
Result<Unit> write_f64(ByteWriter& writer, double value);
Result<Unit> write_bytes(ByteWriter& writer, std::string_view bytes);
Result<Unit> write_bytes(ByteWriter& writer, std::span<const std::uint8_t> bytes);
// An 8-byte length, then the bytes.
Result<Unit> write_sized(ByteWriter& writer, std::string_view bytes);
Result<Unit> write_sized(ByteWriter& writer, std::span<const std::uint8_t> bytes);

std::string_view as_text(const Bytes& bytes);

} // namespace nivora::state
