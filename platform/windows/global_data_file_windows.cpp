// Windows: the first 8 bytes mapped read-write and accessed with 64-bit interlocked operations,
// so every process sharing the file sees whole words. Windows refuses to cut a file short while
// any process maps it, so the view stays valid for as long as it exists.
#if defined(_WIN32)

#include "platform/global_data_file.h"
#include "platform/windows/win32_text.h"
#include "platform/windows/windows_api.h"

namespace nivora::platform {
namespace {

constexpr DWORD word_size = 8;

std::string system_error(const char* what) {
    return std::string(what) + ": " + win32::last_error_text();
}

class WindowsGlobalDataFile final : public ipc::WordFile {
  public:
    explicit WindowsGlobalDataFile(HANDLE file) : file_(file) {}
    ~WindowsGlobalDataFile() override {
        unmap();
        CloseHandle(file_);
    }
    WindowsGlobalDataFile(const WindowsGlobalDataFile&) = delete;
    WindowsGlobalDataFile& operator=(const WindowsGlobalDataFile&) = delete;

    Result<std::uint64_t> length() const override {
        LARGE_INTEGER size{};
        if (!GetFileSizeEx(file_, &size)) {
            return Result<std::uint64_t>::failure(system_error("Could not read the file length"));
        }
        return static_cast<std::uint64_t>(size.QuadPart);
    }

    Result<Unit> set_length(std::uint64_t bytes) override {
        // Our own view would keep the file from being cut; it is made again below.
        unmap();
        LARGE_INTEGER position{};
        position.QuadPart = static_cast<LONGLONG>(bytes);
        if (!SetFilePointerEx(file_, position, nullptr, FILE_BEGIN) || !SetEndOfFile(file_)) {
            return Result<Unit>::failure(system_error("Could not set the file length"));
        }
        return map_when_long_enough();
    }

    Result<std::uint64_t> read_word() const override {
        if (view_ == nullptr)
            return Result<std::uint64_t>::failure("The file holds fewer than 8 bytes");
        // Compare-and-exchange with equal operands: an atomic 64-bit read that never changes the
        // word.
        return static_cast<std::uint64_t>(InterlockedCompareExchange64(view_, 0, 0));
    }

    Result<Unit> write_word(std::uint64_t word) override {
        if (view_ == nullptr) return Result<Unit>::failure("The file holds fewer than 8 bytes");
        InterlockedExchange64(view_, static_cast<LONG64>(word));
        return Unit{};
    }

    Result<Unit> flush() override {
        if (view_ != nullptr && !FlushViewOfFile(const_cast<LONG64*>(view_), word_size)) {
            return Result<Unit>::failure(system_error("Could not flush the mapped file"));
        }
        if (!FlushFileBuffers(file_))
            return Result<Unit>::failure(system_error("Could not flush the file"));
        return Unit{};
    }

    // Maps the first 8 bytes once the file holds them; a shorter file stays unmapped.
    Result<Unit> map_when_long_enough() {
        if (view_ != nullptr) return Unit{};
        const auto bytes = length();
        if (!bytes) return Result<Unit>::failure(bytes.error());
        if (*bytes < word_size) return Unit{};
        mapping_ = CreateFileMappingW(file_, nullptr, PAGE_READWRITE, 0, word_size, nullptr);
        if (mapping_ == nullptr)
            return Result<Unit>::failure(system_error("Could not map the file"));
        void* view = MapViewOfFile(mapping_, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, word_size);
        if (view == nullptr) {
            const std::string error = system_error("Could not map a view of the file");
            unmap();
            return Result<Unit>::failure(error);
        }
        // Views start on the allocation granularity (64 KiB), so the word is aligned.
        view_ = static_cast<volatile LONG64*>(view);
        return Unit{};
    }

  private:
    void unmap() {
        if (view_ != nullptr) UnmapViewOfFile(const_cast<LONG64*>(view_));
        view_ = nullptr;
        if (mapping_ != nullptr) CloseHandle(mapping_);
        mapping_ = nullptr;
    }

    const HANDLE file_;
    HANDLE mapping_ = nullptr;
    volatile LONG64* view_ = nullptr;
};

} // namespace

Result<std::unique_ptr<ipc::WordFile>> open_global_data_file(const std::filesystem::path& path) {
    using R = Result<std::unique_ptr<ipc::WordFile>>;
    // Every instance in every process opens the same file, and may do so at the same time.
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return R::failure(system_error("Could not open the file"));
    if (GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        return R::failure("Not a regular file");
    }
    auto opened = std::make_unique<WindowsGlobalDataFile>(file);
    if (auto mapped = opened->map_when_long_enough(); !mapped) return R::failure(mapped.error());
    return R(std::move(opened));
}

} // namespace nivora::platform

#endif
