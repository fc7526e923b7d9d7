/*
 * Applies a preset by reading the file fully into memory, then handing the plug-in's state
 * extension an input stream that serves those bytes through a MemoryReader. A file that cannot be
 * read, a plug-in without the state extension, and a load the plug-in refuses each give their own
 * message naming the path.
 */
#include "tools/nivora_render/preset_loader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace nivora::render {
namespace {

struct MemoryReader {
    const std::vector<char>* bytes;
    std::size_t position = 0;
};

// Copies at most what remains after position, so reading past the end returns 0: for a 10-byte
// file, two reads of 8 yield 8 then 2, and any later read yields 0.
int64_t CLAP_ABI read_from_memory(const clap_istream_t* stream, void* buffer, uint64_t size) {
    auto& reader = *static_cast<MemoryReader*>(stream->ctx);
    const std::size_t count = static_cast<std::size_t>(std::min<uint64_t>(size, reader.bytes->size() - reader.position));
    std::memcpy(buffer, reader.bytes->data() + reader.position, count);
    reader.position += count;
    return static_cast<int64_t>(count);
}

Result<std::vector<char>> read_whole_file(const std::string& path) {
    using Read = Result<std::vector<char>>;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Read::failure(std::strerror(errno));
    std::vector<char> bytes;
    char chunk[8192];
    for (;;) {
        const ssize_t count = ::read(fd, chunk, sizeof chunk);
        if (count == 0) break;
        if (count < 0) {
            // A read interrupted by a signal is retried rather than reported as a failure.
            if (errno == EINTR) continue;
            const int error = errno;
            ::close(fd);
            return Read::failure(std::strerror(error));
        }
        bytes.insert(bytes.end(), chunk, chunk + count);
    }
    ::close(fd);
    return bytes;
}

} // namespace

Result<Unit> load_preset(const clap_plugin_t& plugin, const std::string& path) {
    // Read it whole first: an unreadable file is the user's error, not the plug-in's.
    auto bytes = read_whole_file(path);
    if (!bytes) return Result<Unit>::failure("cannot read preset file \"" + path + "\": " + bytes.error());

    const auto* state = static_cast<const clap_plugin_state_t*>(plugin.get_extension(&plugin, CLAP_EXT_STATE));
    if (state == nullptr) {
        return Result<Unit>::failure("cannot apply preset file \"" + path + "\": the plug-in cannot load presets");
    }
    // The reader points into bytes, which must outlive the load call; both live until this
    // function returns.
    MemoryReader reader{&*bytes};
    const clap_istream_t stream{&reader, read_from_memory};
    if (!state->load(&plugin, &stream)) {
        return Result<Unit>::failure("the plug-in could not load preset file \"" + path + "\"");
    }
    return Unit{};
}

} // namespace nivora::render
