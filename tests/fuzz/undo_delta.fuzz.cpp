// Undo deltas as a host hands them back to undo or redo a change (clap.undo_delta/4): the bytes
// come from the host and, through it, from saved projects. Input: one byte whose lowest bit
// asks for a redo instead of an undo, then the delta. What decodes must encode to bytes that
// decode and encode to the same bytes again; applied through the tick, the host must hear only
// sane events and the project must still save and open again.
#include "fuzz_support.h"
#include "shell/undo/undo_delta.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace nivora::shell;
    if (size == 0) return 0;
    const bool redo = (data[0] & 1) != 0;
    const std::span<const std::uint8_t> bytes(data + 1, size - 1);

    if (const auto delta = decode_undo_delta(bytes)) {
        const auto encoded = encode_undo_delta(*delta);
        const auto again = decode_undo_delta(encoded);
        fuzz::require(again.ok(), "an encoded delta does not decode");
        fuzz::require(encode_undo_delta(*again) == encoded, "encoding a decoded delta is not stable");
    }

    fuzz::Instance instance;
    instance.activate();
    fuzz::HostView host;
    HostUndoQueue* queue = host_undo_queue(*instance.main);
    fuzz::require(queue != nullptr, "the instance has no host undo queue");
    queue->push(HostUndoRequest{redo, nivora::state::Bytes(bytes.begin(), bytes.end())});
    on_main_thread_tick(*instance.main);
    host.drain(instance);
    fuzz::require_project_round_trip(instance);
    return 0;
}
