// The persisted undo history as a project file carries it: any bytes through the payload reader.
// What decodes must write back and decode to the same bytes again, so a project saved after
// loading keeps its history.
#include "framework/state/byte_stream.h"
#include "framework/state/undo_payload.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

namespace {

using namespace nivora::state;

void require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "undo_payload fuzz: %s\n", what);
    std::abort();
}

Bytes write(const UndoPayload& payload) {
    BytesWriter writer;
    require(write_undo_payload(writer, payload).ok(), "a decoded payload does not write");
    return writer.take();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    MemoryReader reader(std::span<const std::uint8_t>(data, size));
    const auto payload = read_undo_payload(reader);
    if (!payload) return 0;

    const Bytes first = write(*payload);
    MemoryReader again(first);
    const auto reread = read_undo_payload(again);
    require(reread.ok(), "a written payload does not decode");
    require(again.remaining() == 0, "a written payload is not read to its end");
    require(write(*reread) == first, "writing a decoded payload is not stable");
    return 0;
}
