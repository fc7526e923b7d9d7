/*
 * Keeps one non-blocking stream socket, queues outgoing frames and collects incoming ones. send
 * adds to outgoing_, and flush sends from offset sent_ until the socket is full. receive reads
 * until no more data is waiting, then takes whole bodies from the FrameAssembler. Any I/O failure,
 * a closed peer or an oversized frame sets broken_, which makes open() false and stops sending and
 * reading. Nothing is retried after that.
 */
#include "platform/posix/message_socket.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace nivora::platform {

MessageSocket::MessageSocket(int fd) : fd_(fd) {
    if (fd_ < 0) return;
    const int flags = ::fcntl(fd_, F_GETFL);
    // If the socket cannot be made non-blocking, it is marked broken so that no later call can
    // block.
    if (flags < 0 || ::fcntl(fd_, F_SETFL, flags | O_NONBLOCK) < 0) broken_ = true;
}

MessageSocket::~MessageSocket() {
    close();
}

void MessageSocket::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void MessageSocket::send(std::string frame) {
    if (!open()) return;
    // With everything sent, the frame takes over the buffer without a copy; otherwise it goes
    // after the bytes still unsent, so frames keep their order.
    if (sent_ == outgoing_.size()) {
        outgoing_ = std::move(frame);
        sent_ = 0;
    } else {
        outgoing_.append(frame);
    }
    flush();
}

bool MessageSocket::flush() {
    while (open() && sent_ < outgoing_.size()) {
        // MSG_NOSIGNAL: a peer that went away must not raise SIGPIPE in the host.
        const ssize_t n =
            ::send(fd_, outgoing_.data() + sent_, outgoing_.size() - sent_, MSG_NOSIGNAL);
        if (n > 0) {
            sent_ += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // The socket is full: the rest waits in outgoing_ for the next flush.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        // The connection is dropped when send returns 0 or fails with any other error; open()
        // turns false and the loop ends.
        broken_ = true;
    }
    if (sent_ == outgoing_.size()) {
        outgoing_.clear();
        sent_ = 0;
    } else if (sent_ > (1u << 20)) {
        outgoing_.erase(0, sent_);
        sent_ = 0;
    }
    return open();
}

bool MessageSocket::flush_within(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (flush() && pending_bytes() > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // The deadline has passed with bytes still pending.
        if (left.count() <= 0) return false;
        // The result of poll is ignored: the next flush finds out whether the socket took more.
        pollfd entry{fd_, POLLOUT, 0};
        (void)::poll(&entry, 1, static_cast<int>(left.count()));
    }
    return open() && pending_bytes() == 0;
}

bool MessageSocket::receive(std::vector<std::string>& bodies) {
    if (fd_ < 0) return false;
    char buffer[64 * 1024];
    while (!broken_) {
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n > 0) {
            incoming_.append(std::string_view(buffer, static_cast<std::size_t>(n)));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        broken_ = true; // 0: the peer closed; anything else: the socket failed
    }
    std::string body;
    bool oversized = false;
    // Frames are parsed even after a break, so frames that arrived before the peer closed still
    // reach the caller.
    while (incoming_.next(body, oversized))
        bodies.push_back(std::move(body));
    if (oversized) broken_ = true;
    return !broken_;
}

bool MessageSocket::wait_readable(std::chrono::milliseconds timeout) const {
    if (fd_ < 0) return false;
    pollfd entry{fd_, POLLIN, 0};
    // True for readable data or a hangup; a timeout (0) or an error (-1) gives false.
    return ::poll(&entry, 1, static_cast<int>(timeout.count())) > 0;
}

} // namespace nivora::platform
