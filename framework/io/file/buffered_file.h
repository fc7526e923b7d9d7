// Files as byte readers and writers for the state blob, each with an 8 KiB buffer so that the
// blob's many small reads and writes do not each become a system call. [main thread]
#pragma once

#include "framework/result.h"
#include "framework/state/byte_stream.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace nivora::io {

inline constexpr std::size_t file_buffer_size = 8 * 1024;

// A call the system refused: its error number and the system's text for it.
struct SystemError {
    int number = 0;
    std::string text;
};

class FileReader final : public state::ByteReader {
  public:
    // Opens an existing file for reading; fails with the system's error.
    static Result<std::unique_ptr<FileReader>, SystemError> open(const std::filesystem::path& path);
    ~FileReader() override;
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    Result<std::size_t> read_some(std::span<std::uint8_t> out) override;

  private:
    FileReader() = default;
    std::FILE* file_ = nullptr;
    char buffer_[file_buffer_size];
};

class FileWriter final : public state::ByteWriter {
  public:
    // Creates the file, or truncates an existing one, for writing; fails with the system's text.
    static Result<std::unique_ptr<FileWriter>> create(const std::filesystem::path& path);
    // Closes without reporting; `finish` is the way to learn whether everything arrived.
    ~FileWriter() override;
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    Result<Unit> write_all(std::span<const std::uint8_t> bytes) override;
    // Flushes the buffer and closes the file.
    Result<Unit> finish();

  private:
    FileWriter() = default;
    std::FILE* file_ = nullptr;
    char buffer_[file_buffer_size];
};

// The text of the C library's current error number.
std::string last_system_error();

} // namespace nivora::io
