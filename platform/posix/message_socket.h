// One end of a stream socket that carries framed messages (framework/ipc/message_codec.h).
// Writing never blocks: what the peer has not taken yet waits in an outgoing buffer, sent as
// the socket drains. Reading takes what has arrived and hands back whole frames.
// [one thread] Every call.
#pragma once

#include "framework/ipc/message_codec.h"

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace nivora::platform {

class MessageSocket {
  public:
    // Takes ownership of `fd` and makes it non-blocking.
    explicit MessageSocket(int fd);
    ~MessageSocket();
    MessageSocket(const MessageSocket&) = delete;
    MessageSocket& operator=(const MessageSocket&) = delete;

    int fd() const { return fd_; }
    // False once the peer closed, an I/O error happened or a frame could not be trusted.
    bool open() const { return fd_ >= 0 && !broken_; }

    // Queues `frame` and sends what the socket takes now.
    void send(std::string frame);
    // Sends more of the outgoing buffer; false when the socket broke.
    bool flush();
    std::size_t pending_bytes() const { return outgoing_.size() - sent_; }
    // Waits until the outgoing buffer is empty, at most `timeout`; false when it is not.
    bool flush_within(std::chrono::milliseconds timeout);

    // Appends every complete frame that has arrived (bodies: type and fields) to `bodies`.
    // Returns false when the peer has closed or the stream broke (frames before that are still
    // appended).
    bool receive(std::vector<std::string>& bodies);
    // Waits until something can be read (or the peer closed), at most `timeout`.
    bool wait_readable(std::chrono::milliseconds timeout) const;

    // Closes the descriptor now.
    void close();

  private:
    int fd_;
    bool broken_ = false;
    std::string outgoing_;
    std::size_t sent_ = 0;
    ipc::FrameAssembler incoming_;
};

} // namespace nivora::platform
