/*
 * Starts an editor process from the program's bytes or from a file. launch_program_image tries an
 * anonymous in-memory file first, unless told cache-only. Its fallback is a per-user cache file
 * named by the SipHash of the bytes; the file is rewritten through a temporary and a rename when
 * missing or different, then checked again before use. Both routes end in spawn. spawn makes a
 * socket pair and moves both ends above descriptor 3. It starts the program with its end as
 * descriptor 3, in a new process group with reset signals, and returns the pid and our end.
 */
#include "platform/editor_client/editor_launcher.h"

#include "framework/hash/siphash13.h"
#include "framework/log/logger.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

// The current environment, passed to the child unchanged.
extern char** environ;

namespace nivora::platform {
namespace {

constexpr std::string_view log_target = "vesk_plugin::platform::editor";
constexpr unsigned memfd_cloexec = 1u; // MFD_CLOEXEC

std::string errno_text(const char* what, int error) {
    return std::string(what) + ": " + std::strerror(error);
}

// A descriptor that closes itself.
class OwnedFd {
  public:
    explicit OwnedFd(int fd = -1) : fd_(fd) {}
    ~OwnedFd() {
        if (fd_ >= 0) ::close(fd_);
    }
    OwnedFd(const OwnedFd&) = delete;
    OwnedFd& operator=(const OwnedFd&) = delete;
    int get() const { return fd_; }
    // Gives up ownership so the descriptor outlives this object, as the returned channel end must.
    int release() { return std::exchange(fd_, -1); }
    void reset(int fd) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

  private:
    int fd_;
};

// Moves `fd` to a number above the few the child rearranges (0..3), keeping close-on-exec.
int above_low_numbers(int fd) {
    // Numbers above 3 are kept as they are; others are duplicated to the lowest free number from
    // 10 up. When the duplicate fails, the original is still closed and -1 comes back, which
    // callers test.
    if (fd > editor_channel_fd) return fd;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 10);
    ::close(fd);
    return moved;
}

bool write_all(int fd, std::span<const unsigned char> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        // An interrupted write is retried, a short write continues where it stopped, and a write
        // of zero bytes fails instead of looping.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Spawns `path` with the channel's other end as descriptor 3, stdin from /dev/null, in a new
// process group, with default signal handling whatever the host set up.
Result<LaunchedProgram> spawn(const std::string& path) {
    int pair[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return Result<LaunchedProgram>::failure(errno_text("socketpair", errno));
    // Both ends must avoid 0 to 3, or the child's open onto 0 and dup2 onto 3 could overwrite one
    // of them before exec.
    OwnedFd ours(above_low_numbers(pair[0]));
    OwnedFd theirs(above_low_numbers(pair[1]));
    // When either move failed, OwnedFd closes whichever end is still open.
    if (ours.get() < 0 || theirs.get() < 0)
        return Result<LaunchedProgram>::failure(errno_text("fcntl", errno));

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    // The child's stdin is /dev/null; stdout and stderr are inherited.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // dup2 clears close-on-exec on the copy only.
    posix_spawn_file_actions_adddup2(&actions, theirs.get(), editor_channel_fd);
    sigset_t no_signals;
    sigemptyset(&no_signals);
    sigset_t defaults;
    sigemptyset(&defaults);
    // Ignored signals stay ignored across exec while caught ones are reset anyway, so listing
    // these is what undoes a host's ignore settings.
    for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGCHLD, SIGQUIT})
        sigaddset(&defaults, signal);
    posix_spawnattr_setsigmask(&attributes, &no_signals);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // Process group 0 makes the child the leader of a group numbered by its own pid, which is what
    // signalling the negative pid reaches.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK |
                                              POSIX_SPAWN_SETSIGDEF);

    std::string channel_arg = std::to_string(editor_channel_fd);
    char program_name[] = "nivora-editor";
    char channel_flag[] = "--channel-fd";
    // argv[0] is fixed whatever the path, and the channel's descriptor number is passed explicitly
    // after the flag.
    char* argv[] = {program_name, channel_flag, channel_arg.data(), nullptr};
    pid_t pid = -1;
    // posix_spawn reports failure through its return value, not through errno.
    const int error = ::posix_spawn(&pid, path.c_str(), &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) return Result<LaunchedProgram>::failure(errno_text("posix_spawn", error));
    // Only our end leaves. Theirs is closed here at scope exit, so the child's descriptor 3 is the
    // only remaining copy of that end.
    return LaunchedProgram{pid, ours.release()};
}

Result<LaunchedProgram> launch_from_memory(std::span<const unsigned char> image) {
    // Called through syscall: the C library's wrapper is newer than the oldest one we load on.
    OwnedFd file(static_cast<int>(::syscall(SYS_memfd_create, "nivora-editor", memfd_cloexec)));
    if (file.get() < 0) return Result<LaunchedProgram>::failure(errno_text("memfd_create", errno));
    // Moved above 3 so the path /proc/self/fd/N cannot name a descriptor the child rearranges
    // before exec resolves it.
    file.reset(above_low_numbers(file.release()));
    if (file.get() < 0 || !write_all(file.get(), image))
        return Result<LaunchedProgram>::failure(errno_text("writing the in-memory program", errno));
    // The child resolves the path in its own copy of our descriptors, before close-on-exec.
    return spawn("/proc/self/fd/" + std::to_string(file.get()));
}

// True when `fd` holds exactly `image`, is a regular file of ours and nobody else may write it.
bool holds_image(int fd, std::span<const unsigned char> image) {
    struct stat info {};
    // Rejects anything that is not a regular file, is not owned by the effective user, is writable
    // by group or others, or differs in size, before any content is read.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() ||
        (info.st_mode & 022) != 0 || static_cast<std::size_t>(info.st_size) != image.size())
        return false;
    std::vector<unsigned char> buffer(64 * 1024);
    std::size_t offset = 0;
    while (offset < image.size()) {
        // pread at explicit offsets, so the file position does not matter; content is compared 64
        // KiB at a time.
        const ssize_t n = ::pread(fd, buffer.data(), buffer.size(), static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        // A read error or a file that ends early counts as a mismatch.
        if (n <= 0) return false;
        if (std::memcmp(buffer.data(), image.data() + offset, static_cast<std::size_t>(n)) != 0)
            return false;
        offset += static_cast<std::size_t>(n);
    }
    return true;
}

// The folder exists, is ours and private; made so when it is missing.
Result<Unit> private_folder(const std::filesystem::path& folder) {
    std::error_code error;
    // create_directories also succeeds when the folder already exists.
    std::filesystem::create_directories(folder, error);
    if (error) return Result<Unit>::failure(folder.string() + ": " + error.message());
    struct stat info {};
    // lstat, so a symbolic link in place of the folder itself is refused rather than followed.
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        return Result<Unit>::failure(folder.string() + " is not a folder of this user");
    // Only group or other permission bits trigger the chmod; e.g. 0755 becomes 0700 and 0700 is
    // left alone.
    if ((info.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0)
        return Result<Unit>::failure(errno_text(folder.c_str(), errno));
    return Unit{};
}

Result<LaunchedProgram> launch_from_cache(std::span<const unsigned char> image,
                                          const std::filesystem::path& folder) {
    if (auto made = private_folder(folder); !made)
        return Result<LaunchedProgram>::failure(made.error());
    // The name follows the content, so different bytes get a different file; e.g. a hash of 0x1f
    // gives nivora-editor-000000000000001f.
    const std::uint64_t hash = hash::siphash13(std::span(image.data(), image.size()));
    char name[40];
    std::snprintf(name, sizeof name, "nivora-editor-%016llx",
                  static_cast<unsigned long long>(hash));
    const std::filesystem::path program = folder / name;

    // O_NOFOLLOW refuses a symbolic link at the program's path.
    OwnedFd existing(::open(program.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (existing.get() < 0 || !holds_image(existing.get(), image)) {
        // Written beside it and renamed over it, so a start never sees half a file.
        const std::filesystem::path temporary =
            folder / (std::string(name) + ".tmp-" + std::to_string(::getpid()));
        ::unlink(temporary.c_str());
        // O_EXCL on a per-process name cleared just above; mode 0700 lets only the owner use it.
        OwnedFd out(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0700));
        if (out.get() < 0)
            return Result<LaunchedProgram>::failure(errno_text(temporary.c_str(), errno));
        const bool written = write_all(out.get(), image);
        // Closed before the rename, so no write descriptor to the file remains open in this
        // process.
        out.reset(-1);
        if (!written || ::rename(temporary.c_str(), program.c_str()) != 0) {
            // errno is saved first because unlink may overwrite it.
            const int error = errno;
            ::unlink(temporary.c_str());
            return Result<LaunchedProgram>::failure(errno_text(program.c_str(), error));
        }
        // The renamed file is opened and checked again before it is started.
        existing.reset(::open(program.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (existing.get() < 0 || !holds_image(existing.get(), image))
            return Result<LaunchedProgram>::failure(program.string() +
                                                    " does not hold the editor program");
    }
    return spawn(program.string());
}

} // namespace

Result<std::filesystem::path> editor_cache_folder() {
    std::filesystem::path base;
    // Only absolute values are used; a relative XDG_CACHE_HOME falls through to HOME.
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache != nullptr && cache[0] == '/') {
        base = cache;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        base = std::filesystem::path(home) / ".cache";
    } else {
        return Result<std::filesystem::path>::failure("neither XDG_CACHE_HOME nor HOME is set");
    }
    // E.g. HOME=/home/u with no XDG_CACHE_HOME gives /home/u/.cache/Vesk Audio/Nivora.
    return base / "Vesk Audio" / "Nivora";
}

Result<LaunchedProgram> launch_program_image(std::span<const unsigned char> image,
                                             const std::filesystem::path& cache_folder,
                                             LaunchFrom from) {
    if (from == LaunchFrom::memory_then_cache) {
        auto launched = launch_from_memory(image);
        // The in-memory failure is only logged at Info; only the cache route's error can reach the
        // caller.
        if (launched) return launched;
        log::write(log::Level::Info, log_target,
                   "Editor program not started from memory (" + launched.error() +
                       "); using the cache folder");
    }
    return launch_from_cache(image, cache_folder);
}

Result<LaunchedProgram> launch_program_file(const std::filesystem::path& program) {
    return spawn(program.string());
}

} // namespace nivora::platform
