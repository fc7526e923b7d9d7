// The editor's spectrum requests through the route the editor host gives its web view, with the
// audio side producing frames in between, activations that resize the frames, and any method
// and address. Every answer must carry status 200 and the three CORS headers; OPTIONS never
// takes a frame; anything else answers "null" when nothing is waiting and otherwise the newest
// of the (at most two) frames queued since the last answer, as a JSON object of five equal-length
// arrays of finite numbers with the levels in the editor's dB range.
//
// Input, one operation per byte (its low three bits), arguments from the following bytes:
//   0 activate (band count 1..64)   1 deactivate   2..4 produce a frame   5..7 request
#include "fuzz_support.h"
#include "platform/fake/fake_web_view.h"
#include "shell/gui/clap_gui.h"
#include "shell/gui/editor_platform.h"
#include "shell/gui/editor_setup.h"
#include "shell/gui/parent_window.h"
#include "shell/gui/window_api.h"
#include "shell/spectrum/spectrum_stream.h"

#include <nlohmann/json.hpp>

#include <deque>
#include <unistd.h>

namespace {

using nivora::platform::CustomProtocolResponse;

struct NoWindows final : nivora::shell::gui::ParentWindowServices {
    std::optional<double> scale_factor(std::uintptr_t) override { return std::nullopt; }
    std::optional<nivora::shell::gui::ClientSize> client_size(std::uintptr_t) override { return std::nullopt; }
    nivora::Result<nivora::Unit> apply_rasterization_scale(nivora::platform::WebView&, double) override {
        return nivora::Unit{};
    }
};

struct NoInput final : nivora::shell::gui::EditorInput {
    void attach(std::uintptr_t, nivora::platform::WebView&) override {}
    void detach() override {}
    void move_cursor_for_zoom(double) override {}
};

// One instance with its editor open on a fake web view, made once: opening an editor starts
// the display-scale thread, too slow to repeat per input.
struct Editor {
    Editor() {
        namespace gui = nivora::shell::gui;
        fuzz::silence_log();
        std::string folder = (std::filesystem::temp_directory_path() / "nivora-spectrum-fuzz-XXXXXX").string();
        fuzz::require(::mkdtemp(folder.data()) != nullptr, "no temporary folder");
        ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
        gui::EditorPlatform platform;
        platform.backend = backend;
        platform.windows = std::make_shared<NoWindows>();
        platform.make_input = [](const clap_host_t*) { return std::make_unique<NoInput>(); };
        platform.open_url = [](const std::string&) -> nivora::Result<nivora::Unit> { return nivora::Unit{}; };
        gui::set_editor_platform_for_tests(platform);
        main = std::make_unique<nivora::shell::MainThread>(host.clap(), nivora::shell::FieldStore::create_pair());
        gui::set_up_editor_host(*main);
        main->spectrum_stream = nivora::shell::SpectrumStream::create();
        main->tempo = std::make_shared<nivora::shell::TempoHolder>();
        nivora::shell::construction_tick(*main);
        fuzz::require(gui::create(*main, gui::window_api, false).ok(), "the editor is not created");
        clap_window_t window{};
        window.api = gui::window_api;
        window.x11 = 0x42;
        fuzz::require(gui::set_parent(*main, &window).ok(), "the editor has no view");
    }

    CustomProtocolResponse request(const std::string& method, const std::string& uri) {
        return backend->last_view().request(method, uri);
    }

    std::shared_ptr<nivora::platform::FakeWebViewBackend> backend =
        std::make_shared<nivora::platform::FakeWebViewBackend>();
    nivora::testing::TestHost host;
    std::unique_ptr<nivora::shell::MainThread> main;
};

Editor& editor() {
    static Editor instance;
    return instance;
}

class Bytes {
  public:
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool empty() const { return position_ >= size_; }
    std::uint8_t byte() { return empty() ? 0 : data_[position_++]; }
    float raw_float() {
        std::uint32_t bits = 0;
        for (int i = 0; i < 4; ++i) bits = bits << 8 | byte();
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    std::string text(std::size_t max) {
        const std::size_t n = std::min<std::size_t>(byte() % (max + 1), size_ - std::min(position_, size_));
        std::string out(reinterpret_cast<const char*>(data_ + position_), n);
        position_ += n;
        return out;
    }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;
};

// A frame as it was queued: what the answer must give back.
struct Sent {
    std::vector<float> hz;
    std::size_t bands = 0;
};

void check_headers(const CustomProtocolResponse& response) {
    fuzz::require(response.status == 200, "a spectrum answer without status 200");
    const std::vector<std::pair<std::string, std::string>> cors = {
        {"access-control-allow-origin", "*"},
        {"access-control-allow-methods", "GET, POST, OPTIONS"},
        {"access-control-allow-headers", "Content-Type"},
    };
    fuzz::require(response.headers == cors, "a spectrum answer without exactly the CORS headers");
}

void check_frame(const std::string& body, const Sent& sent) {
    const auto json = nlohmann::json::parse(body, nullptr, false);
    fuzz::require(json.is_object() && json.size() == 5, "a frame is not an object of five members");
    for (const char* key : {"hz", "targetDb", "sparkleLeftDb", "sparkleRightDb", "sparkleShimmerDb"}) {
        const auto member = json.find(key);
        fuzz::require(member != json.end() && member->is_array(), "a frame misses one of its arrays");
        fuzz::require(member->size() == sent.bands, "a frame's arrays differ in length from its bands");
        for (std::size_t k = 0; k < member->size(); ++k) {
            const auto& value = (*member)[k];
            fuzz::require(value.is_number(), "a frame holds something other than a number");
            const double number = value.get<double>();
            if (std::string_view(key) == "hz") {
                fuzz::require(static_cast<float>(number) == sent.hz[k], "a band frequency changed on its way");
            } else {
                fuzz::require(number >= -60.0 && number <= 24.0, "a level outside -60..24 dB");
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Editor& e = editor();
    nivora::shell::SpectrumStream& stream = *e.main->spectrum_stream;
    // Whatever the previous input left waiting.
    (void)e.request("GET", "spectrum://localhost/fetch");

    std::optional<nivora::shell::SpectrumSender> sender;
    std::deque<Sent> waiting;
    Bytes in(data, size);
    for (int step = 0; step < 400 && !in.empty(); ++step) {
        const std::uint8_t op = in.byte() & 7;
        if (op == 0) {
            if (sender) continue;
            sender = stream.take_sender(1 + in.byte() % 64);
            fuzz::require(sender.has_value(), "no sender for an activation");
        } else if (op == 1) {
            if (!sender) continue;
            stream.give_back_sender(std::move(*sender));
            sender.reset();
        } else if (op <= 4) {
            if (!sender) continue;
            nivora::product::SpectrumFrame* frame = sender->take_free_frame();
            if (frame == nullptr) continue;
            Sent sent{{}, frame->hz.size()};
            for (std::size_t k = 0; k < sent.bands; ++k) {
                // The engine's band frequencies are finite; its levels are any power at all.
                const float hz = in.raw_float();
                frame->hz[k] = std::isfinite(hz) ? hz : 1000.0f;
                frame->target[k] = in.raw_float();
                frame->left[k] = in.raw_float();
                frame->right[k] = in.raw_float();
                frame->shimmer[k] = in.raw_float();
            }
            sent.hz = frame->hz;
            if (waiting.size() < nivora::shell::SpectrumStream::queue_capacity) waiting.push_back(std::move(sent));
            sender->send_frame(frame);
        } else {
            static const char* const methods[] = {"GET", "POST", "OPTIONS", "HEAD", "PUT", "options", ""};
            const std::uint8_t pick = in.byte();
            const std::string method = pick < 224 ? methods[pick % 7] : in.text(12);
            const std::string uri = in.text(40);
            const CustomProtocolResponse response = e.request(method, uri);
            check_headers(response);
            if (method == "OPTIONS") {
                fuzz::require(response.body.empty(), "a preflight answer with a body");
            } else if (waiting.empty()) {
                fuzz::require(response.body == "null", "an answer with a frame when none was waiting");
            } else {
                check_frame(response.body, waiting.back());
                waiting.clear();
            }
        }
    }
    if (sender) stream.give_back_sender(std::move(*sender));
    return 0;
}
