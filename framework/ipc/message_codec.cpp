/*
 * Encodes and decodes length-prefixed, little-endian messages. MessageWriter reserves four bytes,
 * appends the type and fields, and finish patches in the length. FrameAssembler cuts such frames
 * from a byte stream and yields each body without its prefix. MessageReader decodes a body field
 * by field through take, and any shortfall becomes a failure that stays set.
 */
#include "framework/ipc/message_codec.h"

#include <bit>
#include <cstring>

namespace nivora::ipc {

MessageWriter::MessageWriter(std::uint16_t type) {
    bytes_.assign(4, '\0'); // the length, filled in by finish
    put(type, 2);
}

void MessageWriter::put(std::uint64_t value, int bytes) {
    // The least significant byte goes first; for example, put(0x0102, 2) appends 0x02 and then
    // 0x01.
    for (int i = 0; i < bytes; ++i)
        bytes_.push_back(static_cast<char>((value >> (8 * i)) & 0xffu));
}

void MessageWriter::operator()(const bool& value) {
    put(value ? 1 : 0, 1);
}
void MessageWriter::operator()(const std::uint8_t& value) {
    put(value, 1);
}
void MessageWriter::operator()(const std::uint32_t& value) {
    put(value, 4);
}
void MessageWriter::operator()(const std::int32_t& value) {
    // A negative value is sent as its two's-complement bits; for example, -1 becomes ff ff ff ff,
    // and the reader casts it back the same way.
    put(static_cast<std::uint32_t>(value), 4);
}
void MessageWriter::operator()(const std::uint64_t& value) {
    put(value, 8);
}
void MessageWriter::operator()(const double& value) {
    put(std::bit_cast<std::uint64_t>(value), 8);
}
void MessageWriter::operator()(const std::string& value) {
    put(static_cast<std::uint32_t>(value.size()), 4);
    bytes_.append(value);
}
void MessageWriter::operator()(const std::vector<std::string>& values) {
    put(static_cast<std::uint32_t>(values.size()), 4);
    for (const std::string& value : values)
        (*this)(value);
}

std::string MessageWriter::finish() {
    // The length excludes its own 4 bytes but includes the 2-byte type; for example, a type plus
    // one uint32 gives 6.
    const auto length = static_cast<std::uint32_t>(bytes_.size() - 4);
    for (int i = 0; i < 4; ++i)
        bytes_[static_cast<std::size_t>(i)] = static_cast<char>((length >> (8 * i)) & 0xffu);
    return std::move(bytes_);
}

MessageReader::MessageReader(std::string_view body) : body_(body) {
    std::uint64_t type = 0;
    // A body shorter than two bytes leaves the type at 0 and the reader failed.
    if (take(type, 2)) type_ = static_cast<std::uint16_t>(type);
}

bool MessageReader::take(std::uint64_t& value, int bytes) {
    value = 0;
    // Subtracting from the size cannot underflow, because position_ never passes the end. Once ok_
    // is false, every later take fails and yields 0.
    if (!ok_ || body_.size() - position_ < static_cast<std::size_t>(bytes)) {
        ok_ = false;
        return false;
    }
    for (int i = 0; i < bytes; ++i)
        value |= static_cast<std::uint64_t>(static_cast<unsigned char>(body_[position_ + i]))
                 << (8 * i);
    position_ += static_cast<std::size_t>(bytes);
    return true;
}

void MessageReader::operator()(bool& value) {
    std::uint64_t raw = 0;
    take(raw, 1);
    // Only 0 and 1 are valid booleans; any other byte marks the message malformed.
    if (raw > 1) ok_ = false;
    value = raw == 1;
}
void MessageReader::operator()(std::uint8_t& value) {
    std::uint64_t raw = 0;
    take(raw, 1);
    value = static_cast<std::uint8_t>(raw);
}
void MessageReader::operator()(std::uint32_t& value) {
    std::uint64_t raw = 0;
    take(raw, 4);
    value = static_cast<std::uint32_t>(raw);
}
void MessageReader::operator()(std::int32_t& value) {
    std::uint64_t raw = 0;
    take(raw, 4);
    value = static_cast<std::int32_t>(static_cast<std::uint32_t>(raw));
}
void MessageReader::operator()(std::uint64_t& value) {
    take(value, 8);
}
void MessageReader::operator()(double& value) {
    std::uint64_t raw = 0;
    take(raw, 8);
    value = std::bit_cast<double>(raw);
}
void MessageReader::operator()(std::string& value) {
    std::uint64_t size = 0;
    value.clear();
    if (!take(size, 4)) return;
    // A count larger than the bytes left fails before anything is copied, so a forged count never
    // reads past the body.
    if (body_.size() - position_ < size) {
        ok_ = false;
        return;
    }
    value.assign(body_.substr(position_, size));
    position_ += size;
}
void MessageReader::operator()(std::vector<std::string>& values) {
    std::uint64_t count = 0;
    values.clear();
    if (!take(count, 4)) return;
    // Each text needs at least its 4-byte count: a larger count cannot be honest.
    if (count > (body_.size() - position_) / 4) {
        ok_ = false;
        return;
    }
    values.resize(count);
    for (std::string& value : values)
        (*this)(value);
}

bool FrameAssembler::next(std::string& body, bool& oversized) {
    oversized = false;
    const std::size_t available = buffer_.size() - consumed_;
    // Fewer than four bytes means not even the length prefix has arrived yet.
    if (available < 4) return false;
    std::uint32_t length = 0;
    for (int i = 0; i < 4; ++i)
        length |= static_cast<std::uint32_t>(static_cast<unsigned char>(buffer_[consumed_ + i]))
                  << (8 * i);
    // The length is checked before waiting for the body, so an oversized frame is reported as soon
    // as its prefix is readable.
    if (length > max_message_bytes) {
        oversized = true;
        return false;
    }
    // On an incomplete frame consumed_ stays put, so the next call after append retries from the
    // same prefix.
    if (available - 4 < length) return false;
    body.assign(buffer_, consumed_ + 4, length);
    consumed_ += 4 + length;
    // Drop what was read once it is most of the buffer, so appends stay cheap.
    if (consumed_ == buffer_.size()) {
        buffer_.clear();
        consumed_ = 0;
    } else if (consumed_ > buffer_.size() / 2) {
        buffer_.erase(0, consumed_);
        consumed_ = 0;
    }
    return true;
}

} // namespace nivora::ipc
