// Editor message texts through decoding and the tick, as the web view delivers them.
// Input: one message per line; an empty line runs a tick, a line "#close" closes the editor and
// "#open" opens it again. Checks what the host hears: only known ids, finite values inside the
// parameter's range, and gestures that begin before they end, none left running once the editor
// has closed.
#include "fuzz_support.h"
#include "product/params/param_table.h"
#include "shell/main_thread/editor_message.h"
#include "tests/host/event_lists.h"

#include <cmath>
#include <set>
#include <string_view>

namespace {

constexpr std::size_t max_lines = 200;

class HostView {
public:
    // Everything the audio thread would hand the host at its next process call.
    void drain(fuzz::Instance& instance) {
        nivora::testing::OutputEvents out;
        instance.consumer->drain_param_events(out.clap());
        for (std::size_t i = 0; i < out.events.size(); ++i) check(out, i);
    }

    bool any_gesture_running() const { return !running_.empty(); }

private:
    void check(const nivora::testing::OutputEvents& out, std::size_t i) {
        using namespace nivora::product;
        const auto type = out.header(i).type;
        if (type == CLAP_EVENT_PARAM_VALUE) {
            const auto event = out.as<clap_event_param_value_t>(i);
            const ParamSpec* spec = param_spec_by_id(event.param_id);
            fuzz::require(spec != nullptr, "a value event for an unknown id");
            fuzz::require(std::isfinite(event.value), "a non-finite value reached the host");
            fuzz::require(event.value >= spec->min_value && event.value <= spec->max_value,
                          "a value outside the parameter's range reached the host");
            return;
        }
        fuzz::require(type == CLAP_EVENT_PARAM_GESTURE_BEGIN || type == CLAP_EVENT_PARAM_GESTURE_END,
                      "an unexpected event type reached the host");
        const auto event = out.as<clap_event_param_gesture_t>(i);
        fuzz::require(is_known_param(event.param_id), "a gesture event for an unknown id");
        if (type == CLAP_EVENT_PARAM_GESTURE_BEGIN) {
            fuzz::require(running_.insert(event.param_id).second, "a gesture began twice");
        } else {
            fuzz::require(running_.erase(event.param_id) == 1, "a gesture ended that never began");
        }
    }

    std::set<std::uint32_t> running_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Instance instance;
    instance.activate();
    HostView host;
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
    return 0;
}
