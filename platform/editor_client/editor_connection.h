// One running editor process and the channel to it, seen from the instance. Nothing here waits
// for the program: starting only launches it (what is sent meanwhile waits in the channel), sends
// are queued, and `poll` takes what has arrived. The program's first message must be its Hello
// (GTK is up on the display); a program that answers StartFailed, speaks another version, closes
// the channel, sends something malformed or stops answering is noticed, logged once and ended.
// Ending closes the channel (the program exits on that), ends its process group if it lingers,
// and reaps it. [main thread] Every call.
#pragma once

#include "framework/ipc/message_codec.h"
#include "framework/result.h"
#include "platform/editor_client/editor_launcher.h"
#include "platform/linux/editor_protocol.h"
#include "platform/posix/message_socket.h"

#include <chrono>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>

namespace nivora::platform {

struct EditorTimeouts {
    // For the program's Hello after the start, and for answers a caller waits for (tests).
    std::chrono::milliseconds answer{10000};
    // Between pings while polled, and how long an answer may take before the process counts as
    // hung.
    std::chrono::milliseconds ping_period{1000};
    std::chrono::milliseconds hung_after{5000};
    // More than this waiting to be sent means the process stopped reading.
    std::size_t max_pending_bytes = 32u * 1024u * 1024u;
};

class EditorConnection {
  public:
    // Starts a process with `launch`; fails when it cannot be started at all.
    static Result<std::unique_ptr<EditorConnection>>
    start(const std::function<Result<LaunchedProgram>()>& launch, EditorTimeouts timeouts = {});

    ~EditorConnection();
    EditorConnection(const EditorConnection&) = delete;
    EditorConnection& operator=(const EditorConnection&) = delete;

    // False once the process ended or was given up on.
    bool alive() const { return alive_; }
    // True once the program said Hello in our version.
    bool greeted() const { return greeted_; }
    // Why the connection ended, once it has.
    const std::string& end_reason() const { return end_reason_; }
    pid_t pid() const { return pid_; }

    template <class Message>
    void send(const Message& message) {
        send_frame(editor_protocol::encode(message));
    }

    // Waits for the next message of one of `types` (others are kept for `poll`), at most the
    // answer time; none when the time ran out or the process ended.
    std::optional<std::string> wait_for(std::initializer_list<editor_protocol::Type> types);

    // Hands every message that has arrived after the Hello to `handle`, oldest first, and keeps
    // the process honest (its greeting, pings, hung detection).
    void poll(const std::function<void(ipc::MessageReader&)>& handle);

  private:
    EditorConnection(LaunchedProgram program, EditorTimeouts timeouts);
    void send_frame(std::string frame);
    // Reads what is there into `arrived_`; false when the channel ended.
    bool read_available();
    void give_up(const std::string& why);
    void end_process();
    // The first message: true when it is our Hello (or a StartFailed was handled).
    bool take_greeting(const std::string& body);

    pid_t pid_;
    MessageSocket socket_;
    EditorTimeouts timeouts_;
    bool alive_ = true;
    bool greeted_ = false;
    std::string end_reason_;
    std::chrono::steady_clock::time_point started_;
    std::deque<std::string> arrived_;
    std::uint32_t ping_sequence_ = 0;
    std::optional<std::uint32_t> unanswered_ping_;
    std::chrono::steady_clock::time_point last_ping_;
    std::chrono::steady_clock::time_point ping_sent_;
};

} // namespace nivora::platform
