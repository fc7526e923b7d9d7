/*
 * Runs the instance's side of one editor process. start launches it and sends a Hello; incoming
 * frames collect in arrived_, and poll or wait_for drain them. Until the program's greeting is
 * accepted, only the front frame is examined, as that greeting. After it, poll hands frames to the
 * caller while it sends pings and watches for silence. Every failure goes through give_up, which
 * records one reason, logs it and ends the process. end_process closes the socket, gives the
 * process a short time to exit, kills its process group and reaps it.
 */
#include "platform/editor_client/editor_connection.h"

#include "framework/log/logger.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <sys/wait.h>
#include <thread>

namespace nivora::platform {
namespace {

constexpr std::string_view log_target = "vesk_plugin::platform::editor";
namespace protocol = editor_protocol;
using Clock = std::chrono::steady_clock;

// How long the program may take to exit by itself once its channel closed, before its process
// group is killed: it exits as soon as it sees the end of the channel.
constexpr std::chrono::milliseconds exit_grace{200};

// Reads only the frame's type from a temporary reader, so wait_for can pick frames by type and
// leave the rest queued untouched.
protocol::Type type_of(const std::string& body) {
    return static_cast<protocol::Type>(ipc::MessageReader(body).type());
}

} // namespace

EditorConnection::EditorConnection(LaunchedProgram program, EditorTimeouts timeouts)
    : pid_(program.pid), socket_(program.channel_fd), timeouts_(timeouts), started_(Clock::now()),
      last_ping_(Clock::now()) {}

Result<std::unique_ptr<EditorConnection>>
EditorConnection::start(const std::function<Result<LaunchedProgram>()>& launch,
                        EditorTimeouts timeouts) {
    using Started = Result<std::unique_ptr<EditorConnection>>;
    auto launched = launch();
    if (!launched) return Started::failure("the editor program did not start: " + launched.error());
    // The constructor is private, so make_unique cannot reach it.
    std::unique_ptr<EditorConnection> connection(new EditorConnection(launched.value(), timeouts));
    // Our Hello goes out without waiting for the program's; take_greeting checks the reply later,
    // from poll or wait_for.
    connection->send(protocol::Hello{});
    return connection;
}

bool EditorConnection::take_greeting(const std::string& body) {
    ipc::MessageReader reader(body);
    // A StartFailed in place of the Hello ends the connection with the program's reason, or with a
    // fixed text when that reason does not decode.
    if (reader.type() == static_cast<std::uint16_t>(protocol::Type::start_failed)) {
        auto failed = protocol::decode<protocol::StartFailed>(reader);
        give_up("the editor cannot run here: " +
                (failed ? failed->reason : std::string("no reason given")));
        return false;
    }
    auto hello = reader.type() == static_cast<std::uint16_t>(protocol::Type::hello)
                     ? protocol::decode<protocol::Hello>(reader)
                     : std::nullopt;
    // Any other first message, a Hello that does not decode, or a different protocol version ends
    // the connection.
    if (!hello || hello->version != protocol::editor_protocol_version) {
        give_up("the editor program speaks another protocol");
        return false;
    }
    greeted_ = true;
    // The ping clock starts at the greeting, so the first ping goes out one ping_period after it.
    last_ping_ = Clock::now();
    return true;
}

EditorConnection::~EditorConnection() {
    end_process();
}

void EditorConnection::send_frame(std::string frame) {
    // Once the connection has ended, sends are dropped without effect.
    if (!alive_) return;
    socket_.send(std::move(frame));
    // Checked after every send: a closed socket, or a backlog above max_pending_bytes (32 MiB by
    // default), ends the connection.
    if (!socket_.open()) {
        give_up("the editor process closed its channel");
    } else if (socket_.pending_bytes() > timeouts_.max_pending_bytes) {
        give_up("the editor process stopped reading its channel");
    }
}

bool EditorConnection::read_available() {
    std::vector<std::string> bodies;
    // Bodies received in this call are queued even when the channel reports its end, so the last
    // messages can still be handled.
    const bool open = socket_.receive(bodies);
    for (std::string& body : bodies)
        arrived_.push_back(std::move(body));
    return open;
}

std::optional<std::string> EditorConnection::wait_for(std::initializer_list<protocol::Type> types) {
    const auto deadline = Clock::now() + timeouts_.answer;
    bool closed = false;
    // Each pass accepts a pending greeting, returns the first queued frame of a wanted type, or
    // else fails on a closed channel or a passed deadline; otherwise it flushes, waits and reads
    // more.
    while (alive_) {
        if (!greeted_ && !arrived_.empty()) {
            const std::string first = std::move(arrived_.front());
            arrived_.pop_front();
            if (!take_greeting(first)) break;
        }
        for (auto it = arrived_.begin(); greeted_ && it != arrived_.end(); ++it) {
            if (std::find(types.begin(), types.end(), type_of(*it)) == types.end()) continue;
            std::string body = std::move(*it);
            // Returning right after erase means the invalidated iterator is never used again;
            // unmatched frames stay in arrived_ for poll.
            arrived_.erase(it);
            return body;
        }
        // The closed flag is tested only after the queue was scanned, so a wanted frame that
        // arrived together with the end of the channel is still returned.
        if (closed) {
            give_up("the editor process ended");
            break;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            give_up("the editor process did not answer in time");
            break;
        }
        socket_.flush();
        // Each wait is at most 50 ms so the deadline is rechecked often; e.g. with 120 ms left the
        // waits are 50, 50, then about 20.
        socket_.wait_readable(std::min(left, std::chrono::milliseconds(50)));
        closed = !read_available();
    }
    return std::nullopt;
}

void EditorConnection::poll(const std::function<void(ipc::MessageReader&)>& handle) {
    if (!alive_) return;
    socket_.flush();
    const bool open = read_available();
    // Frames are handled before the closed-channel check, so messages sent just before the program
    // exited are still delivered.
    while (!arrived_.empty()) {
        const std::string body = std::move(arrived_.front());
        arrived_.pop_front();
        if (!greeted_) {
            // A rejected greeting has already ended the connection; the remaining frames are
            // abandoned.
            if (!take_greeting(body)) return;
            continue;
        }
        ipc::MessageReader reader(body);
        if (reader.type() == static_cast<std::uint16_t>(protocol::Type::pong)) {
            auto pong = protocol::decode<protocol::Pong>(reader);
            // Only the pong carrying the outstanding sequence clears it; a pong with any other
            // sequence changes nothing.
            if (pong && unanswered_ping_ == pong->sequence) unanswered_ping_.reset();
            continue;
        }
        handle(reader);
        // The handler may end the connection; no more frames are handed out once it has.
        if (!alive_) return;
    }
    if (!open) {
        give_up("the editor process ended unexpectedly");
        return;
    }
    const auto now = Clock::now();
    if (!greeted_) {
        // Before the greeting, the answer timeout (10 s by default) is counted from construction.
        if (now - started_ > timeouts_.answer) give_up("the editor program did not start in time");
        return;
    }
    // Only one ping is outstanding at a time. With the defaults a ping goes out every 1 s and may
    // wait up to 5 s for its pong.
    if (unanswered_ping_ && now - ping_sent_ > timeouts_.hung_after) {
        give_up("the editor process stopped answering");
        return;
    }
    if (!unanswered_ping_ && now - last_ping_ >= timeouts_.ping_period) {
        // Sequence numbers start at 1 and wrap around as unsigned values.
        unanswered_ping_ = ++ping_sequence_;
        ping_sent_ = last_ping_ = now;
        send(protocol::Ping{*unanswered_ping_});
    }
}

void EditorConnection::give_up(const std::string& why) {
    if (!alive_) return;
    // Only the first reason is kept: any later call returns at the alive_ check.
    end_reason_ = why;
    log::write(log::Level::Error, log_target, "Editor closed: " + why);
    end_process();
}

void EditorConnection::end_process() {
    alive_ = false;
    socket_.close();
    // pid_ is set to -1 before the wait, so a second call (give_up, then the destructor) neither
    // signals nor reaps again.
    if (pid_ <= 0) return;
    const pid_t pid = std::exchange(pid_, -1);
    const auto deadline = Clock::now() + exit_grace;
    // Polls every 1 ms, for at most exit_grace (200 ms), for the process to exit by itself after
    // seeing the channel close.
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        // ECHILD: a host that reaps every child itself already did.
        if (done == pid || (done < 0 && errno != EINTR)) {
            // Whatever the program started and left behind in its group goes with it. The
            // number cannot belong to anyone else while that group exists.
            ::kill(-pid, SIGKILL);
            break;
        }
        if (Clock::now() >= deadline) {
            // Still there: end it with whatever it started (the web engine's processes).
            ::kill(-pid, SIGKILL);
            ::kill(pid, SIGKILL);
            // A blocking wait, retried when a signal interrupts it, so the killed leader is reaped
            // before returning.
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

} // namespace nivora::platform
