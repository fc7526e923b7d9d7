// The built nivora-editor program, started the way the plug-in starts it (its own process
// group, one end of a socket pair as its channel), with the test playing the host.
#pragma once

#include "platform/linux/editor_protocol.h"
#include "platform/posix/message_socket.h"

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace nivora::test {

struct OtherProcess {
    pid_t pid = 0;
    std::string name; // the kernel's short command name, e.g. "WebKitWebProces"
};

// Live processes (zombies excluded) whose parent is `pid` or whose process group is `pid`.
std::vector<OtherProcess> processes_of(pid_t pid);

class EditorProgram {
  public:
    struct Options {
        std::vector<std::string> arguments; // none: "--channel-fd N"
        bool without_display = false;
    };

    // Starts the program; null when it could not be started at all.
    static std::unique_ptr<EditorProgram> start(const Options& options);
    static std::unique_ptr<EditorProgram> start() { return start(Options{}); }
    // Kills what is left of its process group.
    ~EditorProgram();

    pid_t pid() const { return pid_; }

    void send_frame(std::string frame) { channel_->send(std::move(frame)); }
    template <class Message>
    void send(const Message& message) {
        send_frame(platform::editor_protocol::encode(message));
    }
    // Our end of the channel goes: the program sees the host leave.
    void close_channel() { channel_->close(); }

    // The next message of type `Message`, skipping (and counting) others; none when the channel
    // closed or nothing came in time.
    template <class Message>
    std::optional<Message> receive(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        auto body = next_body(static_cast<std::uint16_t>(Message::type), limit);
        if (!body) return std::nullopt;
        ipc::MessageReader reader(*body);
        return platform::editor_protocol::decode<Message>(reader);
    }
    // How many messages of `type` were skipped by `receive` so far.
    int skipped(platform::editor_protocol::Type type) const;

    // Sends Hello and waits for the program's; false when it did not come.
    bool handshake();

    // The exit status (as waitpid reports it) once the program ended, waiting at most `limit`.
    std::optional<int> wait_exit(std::chrono::milliseconds limit);

  private:
    EditorProgram(pid_t pid, int fd);
    std::optional<std::string> next_body(std::uint16_t type, std::chrono::milliseconds limit);

    pid_t pid_;
    bool reaped_ = false;
    std::unique_ptr<platform::MessageSocket> channel_;
    std::vector<std::string> arrived_; // received, not looked at yet
    std::map<std::uint16_t, int> skipped_;
};

} // namespace nivora::test
