// nivora-editor: the editor's web view in a process of its own, so GTK 3 and WebKit never enter
// the host's process. The host starts it with one end of a socket pair:
//
//     nivora-editor --channel-fd N
//
// and both sides open the channel with Hello (platform/linux/editor_protocol.h).
#include "editor/event_loop.h"
#include "editor/process_group.h"
#include "editor/startup.h"
#include "framework/log/logger.h"
#include "platform/linux/editor_protocol.h"
#include "platform/linux/gtk_runtime.h"
#include "platform/posix/message_socket.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <span>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace nivora;
namespace protocol = platform::editor_protocol;

constexpr std::string_view log_target = "vesk_plugin::editor";
// The host sends its Hello as soon as it has started us.
constexpr auto hello_timeout = std::chrono::seconds(10);

// The host's Hello, checked; the messages that arrived right behind it go into `rest`.
bool read_hello(platform::MessageSocket& channel, std::vector<std::string>& rest) {
    const auto deadline = std::chrono::steady_clock::now() + hello_timeout;
    std::vector<std::string> bodies;
    while (bodies.empty()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !channel.wait_readable(left)) {
            log::write(log::Level::Error, log_target, "no Hello from the host");
            return false;
        }
        if (!channel.receive(bodies) && bodies.empty()) return false;
    }
    ipc::MessageReader reader(bodies.front());
    const auto hello = reader.type() == static_cast<std::uint16_t>(protocol::Type::hello)
                           ? protocol::decode<protocol::Hello>(reader)
                           : std::nullopt;
    if (!hello || hello->version != protocol::editor_protocol_version) {
        log::write(log::Level::Error, log_target,
                   "the host speaks another editor protocol (version " +
                       (hello ? std::to_string(hello->version) : std::string("unknown")) +
                       ", ours " + std::to_string(protocol::editor_protocol_version) + ")");
        return false;
    }
    rest.assign(std::make_move_iterator(bodies.begin() + 1), std::make_move_iterator(bodies.end()));
    return true;
}

} // namespace

int main(int argc, char** argv) {
    const pid_t parent = getppid();
    const auto fd = editor::parse_channel_fd(std::span<const char* const>(argv, argc));
    if (!fd) {
        std::fprintf(stderr, "usage: nivora-editor --channel-fd N (N: an open descriptor)\n");
        return 2;
    }
    editor::close_inherited_descriptors(*fd);
    // A host that died before this point would never close our channel for us.
    if (!editor::follow_parent(parent)) return 0;
    log::install();
    if (!editor::lead_process_group()) {
        log::write(log::Level::Warn, log_target, "could not lead a process group of our own");
    }
    // A host that closes its end must not kill us in the middle of a write.
    std::signal(SIGPIPE, SIG_IGN);
    // WebKit's processes must not inherit the channel.
    fcntl(*fd, F_SETFD, fcntl(*fd, F_GETFD) | FD_CLOEXEC);

    platform::MessageSocket channel(*fd);
    std::vector<std::string> first;
    if (!read_hello(channel, first)) return 1;

    auto runtime = platform::GtkRuntime::start();
    if (!runtime) {
        log::write(log::Level::Info, log_target, "editor cannot start: " + runtime.error());
        channel.send(protocol::encode(protocol::StartFailed{runtime.error()}));
        channel.flush_within(std::chrono::seconds(2));
        return 0;
    }
    channel.send(protocol::encode(protocol::Hello{}));
    editor::EventLoop loop(*runtime.value(), channel);
    loop.run(first);
}
