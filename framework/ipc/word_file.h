// The storage under a GlobalData record: a file whose first 8 bytes hold one little-endian
// 64-bit word. The platform layer provides the real file; tests may provide others.
//
// One object per record; the creating thread and then the record's fetch thread use it, one
// at a time.
#pragma once

#include "framework/result.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>

namespace nivora::ipc {

class WordFile {
  public:
    virtual ~WordFile() = default;
    virtual Result<std::uint64_t> length() const = 0;
    // Grows (with zero bytes) or cuts the file to `bytes`.
    virtual Result<Unit> set_length(std::uint64_t bytes) = 0;
    // The first 8 bytes as one word; fails when the file holds fewer than 8.
    virtual Result<std::uint64_t> read_word() const = 0;
    // The first 8 bytes in one step, so that no reader sees half of two values.
    virtual Result<Unit> write_word(std::uint64_t word) = 0;
    // Makes the written word durable.
    virtual Result<Unit> flush() = 0;
};

// Opens a file for reading and writing, creating it (not its folder) when missing.
using OpenWordFile = std::function<Result<std::unique_ptr<WordFile>>(const std::filesystem::path&)>;

} // namespace nivora::ipc
