// Shared pieces of the state tests: blob building, a CLAP stream that moves one byte per call,
// and an in-memory undo history behind the undo domain hook.
#pragma once

#include "framework/state/byte_stream.h"
#include "framework/state/undo_state_domain.h"

#include <clap/all.h>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace state_test {

using nivora::state::Bytes;

// Little-endian blob pieces.
inline void put_u64(Bytes& bytes, std::uint64_t value) {
    for (int i = 0; i < 8; ++i)
        bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}
inline void put_text(Bytes& bytes, std::string_view text) {
    bytes.insert(bytes.end(), text.begin(), text.end());
}
inline void put_record(Bytes& bytes, std::string_view name, std::string_view payload) {
    put_u64(bytes, name.size());
    put_text(bytes, name);
    put_u64(bytes, payload.size());
    put_text(bytes, payload);
}
inline std::string text_of(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// A host stream over a byte buffer that moves at most `step` bytes per call, and fails every
// call once `fail_after` bytes have moved.
struct TestStreams {
    Bytes data;
    std::size_t position = 0;
    std::size_t step = 1;
    std::size_t fail_after = SIZE_MAX;
    int calls = 0;
    clap_istream_t in{this, &TestStreams::read};
    clap_ostream_t out{this, &TestStreams::write};

    static int64_t CLAP_ABI read(const clap_istream_t* stream, void* buffer, uint64_t size) {
        auto& self = *static_cast<TestStreams*>(stream->ctx);
        ++self.calls;
        if (self.position >= self.fail_after) return -1;
        const std::size_t n =
            std::min<std::size_t>({size, self.step, self.data.size() - self.position});
        std::memcpy(buffer, self.data.data() + self.position, n);
        self.position += n;
        return static_cast<int64_t>(n);
    }
    static int64_t CLAP_ABI write(const clap_ostream_t* stream, const void* buffer, uint64_t size) {
        auto& self = *static_cast<TestStreams*>(stream->ctx);
        ++self.calls;
        if (self.data.size() >= self.fail_after) return -1;
        const std::size_t n = std::min<std::size_t>(size, self.step);
        const auto* bytes = static_cast<const std::uint8_t*>(buffer);
        self.data.insert(self.data.end(), bytes, bytes + n);
        return static_cast<int64_t>(n);
    }
};

class MemoryUndoHistory final : public nivora::state::UndoDomainHook {
  public:
    nivora::state::UndoPayload history;
    int replaced = 0;

    nivora::state::UndoPayload undo_payload() const override { return history; }
    void replace_history(nivora::state::UndoPayload payload) override {
        history = std::move(payload);
        ++replaced;
    }
    std::string editor_detail() const override { return R"({"canUndo":false,"canRedo":false})"; }
};

} // namespace state_test
