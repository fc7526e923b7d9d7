/*
 * Wraps C stdio files as the state blob's byte reader and writer, each stream using its object's
 * own buffer. The factories open the file, attach the buffer before any I/O and report the
 * system's error text on failure.
 */
#include "framework/io/file/buffered_file.h"

#include <cerrno>
#include <system_error>

namespace nivora::io {
namespace {

std::FILE* open_file(const std::filesystem::path& path, bool write) {
#if defined(_WIN32)
    return _wfopen(path.c_str(), write ? L"wb" : L"rb");
#else
    return std::fopen(path.c_str(), write ? "wb" : "rb");
#endif
}

} // namespace

std::string last_system_error() {
    return std::generic_category().message(errno);
}

Result<std::unique_ptr<FileReader>, SystemError>
FileReader::open(const std::filesystem::path& path) {
    using R = Result<std::unique_ptr<FileReader>, SystemError>;
    std::unique_ptr<FileReader> reader(new FileReader());
    // errno is cleared first so that the value read after a failed open belongs to this call.
    errno = 0;
    reader->file_ = open_file(path, false);
    if (reader->file_ == nullptr) {
        const int number = errno;
        return R::failure({number, std::generic_category().message(number)});
    }
    // setvbuf has to come before any read or write on the stream; the buffer is a member, so it
    // lives until the destructor has closed the file.
    std::setvbuf(reader->file_, reader->buffer_, _IOFBF, sizeof reader->buffer_);
    return reader;
}

FileReader::~FileReader() {
    if (file_ != nullptr) std::fclose(file_);
}

Result<std::size_t> FileReader::read_some(std::span<std::uint8_t> out) {
    if (out.empty()) return std::size_t{0};
    errno = 0;
    const std::size_t count = std::fread(out.data(), 1, out.size(), file_);
    // A short count alone means end of file; only zero bytes with the error flag set is a failure,
    // so bytes read before an error are still returned.
    if (count == 0 && std::ferror(file_)) return Result<std::size_t>::failure(last_system_error());
    return count;
}

Result<std::unique_ptr<FileWriter>> FileWriter::create(const std::filesystem::path& path) {
    using R = Result<std::unique_ptr<FileWriter>>;
    std::unique_ptr<FileWriter> writer(new FileWriter());
    errno = 0;
    writer->file_ = open_file(path, true);
    if (writer->file_ == nullptr) return R::failure(last_system_error());
    std::setvbuf(writer->file_, writer->buffer_, _IOFBF, sizeof writer->buffer_);
    return writer;
}

FileWriter::~FileWriter() {
    if (file_ != nullptr) std::fclose(file_);
}

Result<Unit> FileWriter::write_all(std::span<const std::uint8_t> bytes) {
    if (file_ == nullptr) return Result<Unit>::failure("The file is closed");
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
        return Result<Unit>::failure(last_system_error());
    }
    return Unit{};
}

Result<Unit> FileWriter::finish() {
    if (file_ == nullptr) return Result<Unit>::failure("The file is closed");
    errno = 0;
    const bool flushed = std::fflush(file_) == 0;
    const std::string flush_error = flushed ? "" : last_system_error();
    errno = 0;
    // The pointer is cleared and the file closed even when the flush failed, so the destructor
    // never closes it a second time; a flush error is reported ahead of a close error.
    const bool closed = std::fclose(std::exchange(file_, nullptr)) == 0;
    if (!flushed) return Result<Unit>::failure(flush_error);
    if (!closed) return Result<Unit>::failure(last_system_error());
    return Unit{};
}

} // namespace nivora::io
