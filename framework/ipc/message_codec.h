// The byte form of one message between two processes of ours: a little-endian u32 length of
// what follows, a u16 message type, then the fields in order. Fields are fixed-width integers,
// doubles (their IEEE bits), and texts (a u32 byte count, then the bytes). A reader never trusts
// the bytes: every field is bounds-checked, and a message that runs short marks the reader
// failed instead of reading past its end.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nivora::ipc {

// Frames above this are refused by both sides (the editor document is about a megabyte).
inline constexpr std::uint32_t max_message_bytes = 64u * 1024u * 1024u;

class MessageWriter {
  public:
    explicit MessageWriter(std::uint16_t type);

    void operator()(const bool& value);
    void operator()(const std::uint8_t& value);
    void operator()(const std::uint32_t& value);
    void operator()(const std::int32_t& value);
    void operator()(const std::uint64_t& value);
    void operator()(const double& value);
    void operator()(const std::string& value);
    void operator()(const std::vector<std::string>& values);

    // The whole frame, length prefix included.
    std::string finish();

  private:
    void put(std::uint64_t value, int bytes);
    std::string bytes_;
};

class MessageReader {
  public:
    // `body` is a frame without its length prefix: the type, then the fields. It is read in
    // place and must outlive the reader.
    explicit MessageReader(std::string_view body);
    explicit MessageReader(std::string&&) = delete;

    std::uint16_t type() const { return type_; }
    // False once any read ran past the end (or the body had no type).
    bool ok() const { return ok_; }
    // True when every byte was read and nothing failed: a message with extra bytes is malformed.
    bool complete() const { return ok_ && position_ == body_.size(); }
    // Marks the message malformed for a reason the codec cannot see (e.g. too deep).
    void fail() { ok_ = false; }
    // Bytes not read yet.
    std::size_t remaining() const { return body_.size() - position_; }

    void operator()(bool& value);
    void operator()(std::uint8_t& value);
    void operator()(std::uint32_t& value);
    void operator()(std::int32_t& value);
    void operator()(std::uint64_t& value);
    void operator()(double& value);
    void operator()(std::string& value);
    void operator()(std::vector<std::string>& values);

  private:
    bool take(std::uint64_t& value, int bytes);
    std::string_view body_;
    std::size_t position_ = 0;
    std::uint16_t type_ = 0;
    bool ok_ = true;
};

// Splits a byte stream into frames. [one thread]
class FrameAssembler {
  public:
    void append(std::string_view bytes) { buffer_.append(bytes); }
    // The next complete frame's body (type and fields) into `body`; false when none is complete
    // yet. Sets `oversized` (and returns false) on a length above max_message_bytes: the stream
    // cannot be trusted after that.
    bool next(std::string& body, bool& oversized);

  private:
    std::string buffer_;
    std::size_t consumed_ = 0;
};

} // namespace nivora::ipc
