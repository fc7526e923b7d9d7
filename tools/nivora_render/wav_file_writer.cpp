#include "tools/nivora_render/wav_file_writer.h"

#include "tools/nivora_render/temp_file_registry.h"

#include <sndfile.h>

#include <cerrno>
#include <csignal>
#include <pthread.h>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace nivora::render {
namespace {

using Created = Result<std::unique_ptr<WavFileWriter>>;

std::string cannot_write(const std::string& path, const std::string& reason) {
    return "cannot write output file \"" + path + "\": " + reason;
}

// Hidden, in the target's folder so the final rename never crosses file systems.
std::string temp_template_for(const std::string& target) {
    const std::filesystem::path path(target);
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    std::string name = "."; // appended, not "literal" + string: GCC 12 warns falsely at -O3
    name += path.filename().string();
    name += ".partial-XXXXXX";
    return (folder / name).string();
}

// mkstemp creates the file readable by its owner only; a finished render gets the usual mode.
void give_usual_permissions(int fd) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
}

} // namespace

Created WavFileWriter::create(const std::string& target, double sample_rate, std::uint32_t channels) {
    std::string temp = temp_template_for(target);
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    // An interrupt between creating the file and remembering it would leave the file behind:
    // the signals wait until it is remembered.
    sigset_t interrupts, previous;
    sigemptyset(&interrupts);
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&interrupts, signal_number);
    ::pthread_sigmask(SIG_BLOCK, &interrupts, &previous);
    const int fd = ::mkstemp(name.data());
    const int create_error = errno;
    if (fd >= 0) remember_temp_file(name.data());
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (fd < 0) return Created::failure(cannot_write(target, std::strerror(create_error)));
    temp = name.data();
    give_usual_permissions(fd);

    SF_INFO info{};
    info.samplerate = static_cast<int>(sample_rate);
    info.channels = static_cast<int>(channels);
    // RF64 that turns into plain WAV when it closes under 4 GiB: long renders stay writable.
    info.format = SF_FORMAT_RF64 | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE);
    if (file == nullptr) {
        const std::string reason = sf_strerror(nullptr);
        ::close(fd);
        ::unlink(temp.c_str());
        forget_temp_file(temp.c_str());
        return Created::failure(cannot_write(target, reason));
    }
    sf_command(file, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
    return std::unique_ptr<WavFileWriter>(new WavFileWriter(target, std::move(temp), file));
}

WavFileWriter::WavFileWriter(std::string target, std::string temp_path, SNDFILE* file)
    : target_(std::move(target)), temp_path_(std::move(temp_path)), file_(file) {}

WavFileWriter::~WavFileWriter() {
    if (committed_) return;
    if (file_ != nullptr) sf_close(file_);
    ::unlink(temp_path_.c_str());
    forget_temp_file(temp_path_.c_str());
}

std::string WavFileWriter::error_text(const std::string& reason) const { return cannot_write(target_, reason); }

Result<Unit> WavFileWriter::write(const float* interleaved, std::size_t frames) {
    const sf_count_t written = sf_writef_float(file_, interleaved, static_cast<sf_count_t>(frames));
    if (written != static_cast<sf_count_t>(frames)) return Result<Unit>::failure(error_text(sf_strerror(file_)));
    return Unit{};
}

Result<Unit> WavFileWriter::commit() {
    const int closed = sf_close(file_);
    file_ = nullptr;
    if (closed != 0) return Result<Unit>::failure(error_text(sf_error_number(closed)));
    if (::rename(temp_path_.c_str(), target_.c_str()) != 0) {
        return Result<Unit>::failure(error_text(std::strerror(errno)));
    }
    forget_temp_file(temp_path_.c_str());
    committed_ = true;
    return Unit{};
}

} // namespace nivora::render
