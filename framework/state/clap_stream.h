// The host's CLAP streams as byte readers and writers. A host stream may move fewer bytes than
// asked; readers of ByteReader loop already, and the writer loops here until all bytes are
// written or the host reports an error.
#pragma once

#include "framework/state/byte_stream.h"

#include <clap/all.h>

namespace nivora::state {

// [main thread] Every read goes straight to the host stream (no buffering).
class ClapStreamReader final : public ByteReader {
  public:
    explicit ClapStreamReader(const clap_istream_t& stream) : stream_(stream) {}
    Result<std::size_t> read_some(std::span<std::uint8_t> out) override;

  private:
    const clap_istream_t& stream_;
};

// [main thread]
class ClapStreamWriter final : public ByteWriter {
  public:
    explicit ClapStreamWriter(const clap_ostream_t& stream) : stream_(stream) {}
    Result<Unit> write_all(std::span<const std::uint8_t> bytes) override;

  private:
    const clap_ostream_t& stream_;
};

} // namespace nivora::state
