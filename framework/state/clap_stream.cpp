/*
 * Adapts the host's CLAP input and output streams to ByteReader and ByteWriter, turning the host's
 * signed byte counts into results: a negative count, or a count beyond what was asked or given,
 * becomes an error.
 */
#include "framework/state/clap_stream.h"

namespace nivora::state {

Result<std::size_t> ClapStreamReader::read_some(std::span<std::uint8_t> out) {
    // An empty request returns before calling the host, so a 0 from the host below can stand for
    // the end of input.
    if (out.empty()) return std::size_t{0};
    if (stream_.read == nullptr) return Result<std::size_t>::failure("Host stream cannot be read");
    const std::int64_t read = stream_.read(&stream_, out.data(), out.size());
    if (read < 0) return Result<std::size_t>::failure("Host stream read failed");
    if (static_cast<std::uint64_t>(read) > out.size()) {
        return Result<std::size_t>::failure("Host stream read more bytes than asked");
    }
    return static_cast<std::size_t>(read);
}

Result<Unit> ClapStreamWriter::write_all(std::span<const std::uint8_t> bytes) {
    if (stream_.write == nullptr) return Result<Unit>::failure("Host stream cannot be written");
    std::size_t done = 0;
    while (done < bytes.size()) {
        // Each call offers everything still unwritten; a host that takes 4 of 10 bytes is offered
        // the last 6 on the next pass.
        const std::uint64_t want = bytes.size() - done;
        const std::int64_t written = stream_.write(&stream_, bytes.data() + done, want);
        if (written < 0) return Result<Unit>::failure("Host stream write failed");
        // A stream that takes nothing would make this loop spin forever.
        if (written == 0) return Result<Unit>::failure("Host stream accepted no bytes");
        if (static_cast<std::uint64_t>(written) > want) {
            return Result<Unit>::failure("Host stream wrote more bytes than given");
        }
        done += static_cast<std::size_t>(written);
    }
    return Unit{};
}

} // namespace nivora::state
