// Plays the editor program for the connection tests. STAND_IN_MODE picks its behaviour:
//   normal       Hello back, answers pings, CreateView with ViewCreated(42) and ParentSize
//                (640x480), echoes scripts and rasterization scales as document messages,
//                exits at the end of the channel
//   start_failed answers StartFailed("no display here") and exits
//   old_version  answers Hello with another version
//   crash        Hello, then dies of SIGSEGV at the first ping
//   hang         Hello, then stops reading (and sleeps)
//   linger       like normal, but ignores the end of the channel for a minute
//   child        like normal, and starts a child that sleeps in its process group (the web
//                engine's processes do that)
#include "framework/json/json_number.h"
#include "platform/linux/editor_protocol.h"
#include "platform/posix/message_socket.h"

#include <csignal>
#include <cstdlib>
#include <string>
#include <unistd.h>

using namespace nivora::platform;
namespace protocol = editor_protocol;

int main() {
    const char* mode_text = std::getenv("STAND_IN_MODE");
    const std::string mode = mode_text != nullptr ? mode_text : "normal";
    MessageSocket channel(3);
    std::vector<std::string> bodies;
    // The host's Hello first.
    while (bodies.empty()) {
        channel.wait_readable(std::chrono::milliseconds(1000));
        if (!channel.receive(bodies) && bodies.empty()) return 1;
    }
    if (mode == "start_failed") {
        channel.send(protocol::encode(protocol::StartFailed{"no display here"}));
        channel.flush_within(std::chrono::milliseconds(1000));
        return 0;
    }
    protocol::Hello hello;
    if (mode == "old_version") hello.version = 0;
    channel.send(protocol::encode(hello));
    channel.flush_within(std::chrono::milliseconds(1000));
    if (mode == "hang") {
        for (;;)
            ::pause();
    }
    if (mode == "child" && ::fork() == 0) {
        ::close(3);
        for (;;)
            ::pause();
    }
    bodies.erase(bodies.begin());
    for (;;) {
        for (const std::string& body : bodies) {
            nivora::ipc::MessageReader reader(body);
            switch (static_cast<protocol::Type>(reader.type())) {
            case protocol::Type::ping:
                if (mode == "crash") std::raise(SIGSEGV);
                if (auto ping = protocol::decode<protocol::Ping>(reader))
                    channel.send(protocol::encode(protocol::Pong{ping->sequence}));
                break;
            case protocol::Type::create_view:
                if (auto create = protocol::decode<protocol::CreateView>(reader)) {
                    if (create->html == "fail") {
                        channel.send(protocol::encode(protocol::ViewFailed{"no such window"}));
                    } else {
                        channel.send(protocol::encode(protocol::ViewCreated{42}));
                        channel.send(protocol::encode(protocol::ParentSize{640, 480}));
                    }
                }
                break;
            case protocol::Type::evaluate_script:
                // Echoed as a document message, so tests see what arrived.
                if (auto script = protocol::decode<protocol::EvaluateScript>(reader))
                    channel.send(protocol::encode(protocol::DocumentMessage{script->script}));
                break;
            case protocol::Type::set_rasterization_scale:
                if (auto scale = protocol::decode<protocol::SetRasterizationScale>(reader))
                    channel.send(protocol::encode(protocol::DocumentMessage{
                        "scale " + nivora::json::number_text(scale->scale)}));
                break;
            default:
                break;
            }
        }
        bodies.clear();
        channel.flush_within(std::chrono::milliseconds(1000));
        channel.wait_readable(std::chrono::milliseconds(1000));
        if (!channel.receive(bodies) && bodies.empty()) break;
    }
    if (mode == "linger") ::sleep(60);
    return 0;
}
