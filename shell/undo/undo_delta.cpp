#include "shell/undo/undo_delta.h"

#include "framework/json/json_number.h"

#include <algorithm>
#include <string>

namespace nivora::shell {
namespace {

// A step record is exactly what follows the 16-byte header (head, step count) of a one-step
// Undo payload, so the payload codec writes and reads it.
constexpr std::size_t payload_header_size = 16;

void append_step(state::Bytes& out, const state::UndoStepRecord& step) {
    state::BytesWriter writer;
    // Writing to memory cannot fail.
    (void)state::write_undo_payload(writer, state::UndoPayload{0, {step}});
    const state::Bytes& bytes = writer.bytes();
    out.insert(out.end(), bytes.begin() + payload_header_size, bytes.end());
}

// Reads a one-step payload whose header is made up here and whose step comes from `inner`.
class OneStepPayloadReader final : public state::ByteReader {
  public:
    explicit OneStepPayloadReader(state::ByteReader& inner) : inner_(inner) {
        header_[8] = 1; // head 0, step count 1
    }
    Result<std::size_t> read_some(std::span<std::uint8_t> out) override {
        if (header_read_ < payload_header_size) {
            const std::size_t count = std::min(out.size(), payload_header_size - header_read_);
            std::copy_n(header_ + header_read_, count, out.begin());
            header_read_ += count;
            return count;
        }
        return inner_.read_some(out);
    }

  private:
    state::ByteReader& inner_;
    std::uint8_t header_[payload_header_size] = {};
    std::size_t header_read_ = 0;
};

Result<state::UndoStepRecord> read_step(state::ByteReader& reader) {
    OneStepPayloadReader payload(reader);
    auto decoded = state::read_undo_payload(payload);
    if (!decoded) return Result<state::UndoStepRecord>::failure(decoded.error());
    return std::move(decoded->steps.front());
}

} // namespace

state::Bytes encode_undo_delta(const UndoDelta& delta) {
    state::Bytes out;
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(undo_delta_format_version >> (8 * i)));
    append_step(out, delta.undo);
    append_step(out, delta.redo);
    return out;
}

Result<UndoDelta> decode_undo_delta(std::span<const std::uint8_t> bytes) {
    using R = Result<UndoDelta>;
    state::MemoryReader reader(bytes);
    auto version = state::read_u32(reader);
    if (!version) return R::failure(version.error());
    if (*version != undo_delta_format_version) {
        return R::failure("Unsupported undo delta version " + json::unsigned_text(*version));
    }
    auto undo = read_step(reader);
    if (!undo) return R::failure(undo.error());
    auto redo = read_step(reader);
    if (!redo) return R::failure(redo.error());
    if (reader.remaining() != 0) return R::failure("Undo delta has bytes after its records");
    return UndoDelta{std::move(*undo), std::move(*redo)};
}

} // namespace nivora::shell
