// POSIX: positioned reads and writes of the first 8 bytes. One pread or pwrite of an aligned
// word inside one page is one copy to or from the page cache, so readers in other processes
// see either the old or the new word.
#if !defined(_WIN32)

#include "platform/global_data_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace nivora::platform {
namespace {

// Builds the message from errno as it stands, so it must be called before any other call can
// change errno.
std::string system_error(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

// Owns one descriptor and closes it in the destructor; copying is deleted so the descriptor is
// closed exactly once.
class PosixGlobalDataFile final : public ipc::WordFile {
  public:
    explicit PosixGlobalDataFile(int fd) : fd_(fd) {}
    ~PosixGlobalDataFile() override { ::close(fd_); }
    PosixGlobalDataFile(const PosixGlobalDataFile&) = delete;
    PosixGlobalDataFile& operator=(const PosixGlobalDataFile&) = delete;

    Result<std::uint64_t> length() const override {
        struct stat info {};
        if (::fstat(fd_, &info) != 0)
            return Result<std::uint64_t>::failure(system_error("Could not read the file length"));
        return static_cast<std::uint64_t>(info.st_size);
    }

    // Retries when a signal interrupts the call; any other failure is returned with its errno
    // text.
    Result<Unit> set_length(std::uint64_t bytes) override {
        int result = 0;
        do {
            result = ::ftruncate(fd_, static_cast<off_t>(bytes));
        } while (result != 0 && errno == EINTR);
        if (result != 0)
            return Result<Unit>::failure(system_error("Could not set the file length"));
        return Unit{};
    }

    // Reads at offset 0 with pread, which leaves the descriptor's file position alone; a file
    // shorter than 8 bytes is an error rather than a partly filled word.
    Result<std::uint64_t> read_word() const override {
        unsigned char bytes[8] = {};
        ssize_t got = 0;
        do {
            got = ::pread(fd_, bytes, sizeof bytes, 0);
        } while (got < 0 && errno == EINTR);
        if (got < 0) return Result<std::uint64_t>::failure(system_error("Could not read the file"));
        if (got != static_cast<ssize_t>(sizeof bytes)) {
            return Result<std::uint64_t>::failure("The file holds fewer than 8 bytes");
        }
        std::uint64_t word = 0;
        // Byte 0 is the least significant: bytes 01 02 00 00 00 00 00 00 give 0x0201, whatever the
        // host's own byte order.
        for (int i = 7; i >= 0; --i)
            word = (word << 8) | bytes[i];
        return word;
    }

    Result<Unit> write_word(std::uint64_t word) override {
        unsigned char bytes[8];
        // Writes the low byte first, the same order read_word assembles, so every host reads back
        // the word it wrote.
        for (unsigned char& byte : bytes) {
            byte = static_cast<unsigned char>(word & 0xFF);
            word >>= 8;
        }
        ssize_t written = 0;
        do {
            written = ::pwrite(fd_, bytes, sizeof bytes, 0);
        } while (written < 0 && errno == EINTR);
        if (written < 0) return Result<Unit>::failure(system_error("Could not write the file"));
        // A short write is a failure even though some bytes may have changed.
        if (written != static_cast<ssize_t>(sizeof bytes))
            return Result<Unit>::failure("Could not write all 8 bytes");
        return Unit{};
    }

    Result<Unit> flush() override {
        // Pushes the data from the page cache to storage; write_word alone only reaches the page
        // cache.
        if (::fdatasync(fd_) != 0)
            return Result<Unit>::failure(system_error("Could not flush the file"));
        return Unit{};
    }

  private:
    const int fd_;
};

} // namespace

Result<std::unique_ptr<ipc::WordFile>> open_global_data_file(const std::filesystem::path& path) {
    using R = Result<std::unique_ptr<ipc::WordFile>>;
    int fd = -1;
    do {
        // O_CREAT makes a missing file empty, with mode 0644 before the umask; O_CLOEXEC keeps the
        // descriptor out of programs this process starts.
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return R::failure(system_error("Could not open the file"));
    // Wrapped before the checks below, so each failure after this point still closes the
    // descriptor.
    auto file = std::make_unique<PosixGlobalDataFile>(fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0) return R::failure(system_error("Could not inspect the file"));
    // A fifo or a device in its place would block or misbehave on every read.
    if (!S_ISREG(info.st_mode)) return R::failure("Not a regular file");
    return R(std::move(file));
}

} // namespace nivora::platform

#endif
