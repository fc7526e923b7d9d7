// Editor message texts through decoding and the tick, as the web view delivers them.
// Input: one message per line; an empty line runs a tick, a line "#close" closes the editor and
// "#open" opens it again. Checks what the host hears (see HostView), that no gesture is left
// running once the editor has closed, and that the project still saves and opens again.
#include "fuzz_support.h"
#include "shell/main_thread/editor_message.h"

#include <string_view>

namespace {

constexpr std::size_t max_lines = 200;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Instance instance;
    instance.activate();
    fuzz::HostView host;
    const auto tick = [&] {
        nivora::shell::on_main_thread_tick(*instance.main);
        host.drain(instance);
    };

    std::string_view rest(reinterpret_cast<const char*>(data), size);
    for (std::size_t line = 0; line < max_lines && !rest.empty(); ++line) {
        const std::size_t end = rest.find('\n');
        const std::string_view text = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        if (text.empty()) {
            tick();
        } else if (text == "#close" || text == "#open") {
            instance.editor->open = text == "#open";
        } else {
            // Decoding is a pure function of the text; the tick decodes again.
            (void)nivora::shell::decode_editor_message(text);
            instance.main->tick_state.post_editor_message(std::string(text));
        }
    }
    tick();
    instance.editor->open = false;
    tick();
    fuzz::require(!host.any_gesture_running(), "a gesture still runs after the editor closed");
    fuzz::require_project_round_trip(instance);
    return 0;
}
