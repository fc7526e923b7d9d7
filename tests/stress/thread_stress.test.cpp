// Both threads at once, for a few seconds: the audio thread processes continuously with host
// automation and modulation (and now and then flushes instead), while the main thread ticks
// with editor messages, preset loads, undo and redo, host state saves and loads, spectrum
// requests and the editor opening and closing (on a fake web view). Run under ThreadSanitizer
// this finds data races; in every build it checks that no editor value is lost on its way to the
// host and that neither thread gets stuck (a watchdog fails the test instead of hanging).
//
// Every value the editor sets is new (never sent before, never equal to a host automation
// value), so each one must reach the host as a value event, through process or flush. The only
// losses allowed are the ones the host causes or a preset load makes: an event the host's output
// list refused, and the values of a tick that loaded a preset (the load replaces that tick's
// value notifications with the preset's values).
#include "platform/fake/fake_web_view.h"
#include "plugin/entry.h"
#include "shell/gui/editor_platform.h"
#include "tests/host/test_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace gui = nivora::shell::gui;
using nivora::testing::HostOptions;
using nivora::testing::TestHost;
using Clock = std::chrono::steady_clock;
using Record = std::pair<clap_id, double>;

constexpr auto run_time = std::chrono::milliseconds(3000);
constexpr std::uint32_t block_frames = 64;
// Parameters the editor and the host automation both change, with their ranges.
struct Param {
    clap_id id;
    double min, max;
};
constexpr Param params[] = {{0, 0, 1}, {13294, -24, 24}, {3, 0.25, 20}, {5, 0, 1}, {1, 0, 1}};

// Fails the test (by ending the process) when the threads stop making progress.
class Watchdog {
  public:
    explicit Watchdog(std::vector<const std::atomic<std::uint64_t>*> counters) : counters_(std::move(counters)) {
        thread_ = std::thread([this] { watch(); });
    }
    ~Watchdog() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    void phase(const char* name) { phase_.store(name); }

  private:
    void watch() {
        std::vector<std::uint64_t> last(counters_.size(), ~0ull);
        std::unique_lock lock(mutex_);
        while (!wake_.wait_for(lock, std::chrono::seconds(20), [this] { return done_; })) {
            bool moved = false;
            for (std::size_t i = 0; i < counters_.size(); ++i) {
                const std::uint64_t now = counters_[i]->load();
                moved = moved || now != last[i];
                last[i] = now;
            }
            if (!moved) {
                std::fprintf(stderr, "thread stress: no progress for 20 s in %s (deadlock?)\n", phase_.load());
                std::fflush(stderr);
                std::abort();
            }
        }
    }

    std::vector<const std::atomic<std::uint64_t>*> counters_;
    std::atomic<const char*> phase_{"setup"};
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    std::thread thread_;
};

// The host's output list on the audio thread: keeps what it accepts and what it refuses (every
// 29th event offered, so that refusals happen all along).
class HostOutput {
  public:
    HostOutput() {
        list_.ctx = this;
        list_.try_push = [](const clap_output_events_t* list, const clap_event_header_t* event) {
            auto& self = *static_cast<HostOutput*>(list->ctx);
            const bool refuse = ++self.offered_ % 29 == 0;
            if (event->space_id == CLAP_CORE_EVENT_SPACE_ID && event->type == CLAP_EVENT_PARAM_VALUE) {
                clap_event_param_value_t value;
                std::memcpy(&value, event, sizeof value);
                (refuse ? self.refused : self.received).emplace_back(value.param_id, value.value);
            }
            return !refuse;
        };
    }
    const clap_output_events_t* clap() const { return &list_; }

    std::vector<Record> received, refused;

  private:
    std::uint64_t offered_ = 0;
    clap_output_events_t list_{};
};

// Host automation and modulation for one block, at sorted times inside it.
class Automation {
  public:
    void fill(std::mt19937& random) {
        events_.clear();
        const std::uint32_t count = random() % 4;
        std::uint32_t time = 0;
        for (std::uint32_t i = 0; i < count; ++i) {
            time = std::min<std::uint32_t>(block_frames - 1, time + random() % 24);
            const Param& p = params[random() % std::size(params)];
            Event e{};
            if (random() % 3 == 0) {
                auto& mod = e.mod;
                mod.header = {sizeof mod, time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_MOD, 0};
                mod.param_id = p.id;
                mod.note_id = mod.port_index = mod.channel = mod.key = -1;
                mod.amount = (static_cast<int>(random() % 9) - 4) * (p.max - p.min) / 16.0;
            } else {
                // Sixteenths of the range: never one of the editor's values.
                auto& value = e.value;
                value.header = {sizeof value, time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
                value.param_id = p.id;
                value.note_id = value.port_index = value.channel = value.key = -1;
                value.value = p.min + (p.max - p.min) * static_cast<double>(random() % 17) / 16.0;
            }
            events_.push_back(e);
        }
    }
    const clap_input_events_t* clap() {
        list_.ctx = this;
        list_.size = [](const clap_input_events_t* l) {
            return static_cast<std::uint32_t>(static_cast<Automation*>(l->ctx)->events_.size());
        };
        list_.get = [](const clap_input_events_t* l, std::uint32_t i) -> const clap_event_header_t* {
            return &static_cast<Automation*>(l->ctx)->events_[i].value.header;
        };
        return &list_;
    }

  private:
    union Event {
        clap_event_param_value_t value;
        clap_event_param_mod_t mod;
    };
    std::vector<Event> events_;
    clap_input_events_t list_{};
};

class ThreadStress : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "nivora-stress-XXXXXX").string();
        home_ = ::mkdtemp(pattern.data());
        ASSERT_EQ(::setenv("XDG_CONFIG_HOME", (home_ / "config").c_str(), 1), 0);
        ASSERT_EQ(::setenv("PROGRAMDATA", (home_ / "programdata").c_str(), 1), 0);
        // A full parameter ring and refused host events are the point here, not news.
        ::setenv("NIVORA_LOG", "error", 0);
        // Two presets to step through (the same values under two names).
        const fs::path presets = home_ / "programdata" / "Vesk Audio" / "Nivora" / "Presets";
        fs::create_directories(presets);
        std::ifstream source(NIVORA_SOURCE_DIR "/tests/fuzz/corpus/preset_file/fields", std::ios::binary);
        const std::string preset{std::istreambuf_iterator<char>(source), std::istreambuf_iterator<char>()};
        ASSERT_FALSE(preset.empty());
        for (const char* name : {"Bright.nvr", "Dark.nvr"}) std::ofstream(presets / name, std::ios::binary) << preset;
        // A Factory folder of the user's own, empty: no factory bank among the two.
        fs::create_directories(presets / "Factory");

        gui::EditorPlatform platform;
        platform.backend = backend_;
        platform.windows = std::make_shared<gui::ParentWindowServices>();
        platform.make_input = [](const clap_host_t*) { return std::make_unique<gui::EditorInput>(); };
        platform.open_url = [](const std::string&) -> nivora::Result<nivora::Unit> { return nivora::Unit{}; };
        gui::set_editor_platform_for_tests(platform);

        HostOptions options;
        options.gui = true;
        options.timer_support = true;
        options.undo = true;
        options.tail = true;
        host_ = std::make_unique<TestHost>(options);
        ASSERT_TRUE(nivora::plugin::entry_init("nivora-stress"));
        const auto* factory = static_cast<const clap_plugin_factory_t*>(nivora::plugin::entry_get_factory(CLAP_PLUGIN_FACTORY_ID));
        ASSERT_NE(factory, nullptr);
        plugin_ = factory->create_plugin(factory, host_->clap(), factory->get_plugin_descriptor(factory, 0)->id);
        ASSERT_NE(plugin_, nullptr);
        ASSERT_TRUE(plugin_->init(plugin_));
        gui_ = static_cast<const clap_plugin_gui_t*>(plugin_->get_extension(plugin_, CLAP_EXT_GUI));
        timer_ = static_cast<const clap_plugin_timer_support_t*>(plugin_->get_extension(plugin_, CLAP_EXT_TIMER_SUPPORT));
        params_ = static_cast<const clap_plugin_params_t*>(plugin_->get_extension(plugin_, CLAP_EXT_PARAMS));
        state_ = static_cast<const clap_plugin_state_t*>(plugin_->get_extension(plugin_, CLAP_EXT_STATE));
        tail_ = static_cast<const clap_plugin_tail_t*>(plugin_->get_extension(plugin_, CLAP_EXT_TAIL));
        ASSERT_TRUE(gui_ && timer_ && params_ && state_ && tail_);
    }

    void TearDown() override {
        if (plugin_ != nullptr) plugin_->destroy(plugin_);
        nivora::plugin::entry_deinit();
        gui::set_editor_platform_for_tests(std::nullopt);
        std::error_code ignored;
        fs::remove_all(home_, ignored);
    }

    void open_editor() {
        ASSERT_TRUE(gui_->create(plugin_, CLAP_WINDOW_API_X11, false));
        clap_window_t window{};
        window.api = CLAP_WINDOW_API_X11;
        window.x11 = 0x42;
        ASSERT_TRUE(gui_->set_parent(plugin_, &window));
        editor_open_ = true;
    }
    void close_editor() {
        gui_->destroy(plugin_);
        editor_open_ = false;
    }

    std::vector<std::uint8_t> save() {
        std::vector<std::uint8_t> bytes;
        clap_ostream_t stream{&bytes, [](const clap_ostream_t* s, const void* data, uint64_t size) -> int64_t {
                                  auto* out = static_cast<std::vector<std::uint8_t>*>(s->ctx);
                                  const auto* first = static_cast<const std::uint8_t*>(data);
                                  out->insert(out->end(), first, first + size);
                                  return static_cast<int64_t>(size);
                              }};
        EXPECT_TRUE(state_->save(plugin_, &stream));
        return bytes;
    }
    void load(const std::vector<std::uint8_t>& bytes) {
        struct Reader {
            const std::vector<std::uint8_t>* bytes;
            std::size_t at = 0;
        } reader{&bytes};
        clap_istream_t stream{&reader, [](const clap_istream_t* s, void* data, uint64_t size) -> int64_t {
                                  auto& r = *static_cast<Reader*>(s->ctx);
                                  const std::size_t n = std::min<std::size_t>(size, r.bytes->size() - r.at);
                                  std::memcpy(data, r.bytes->data() + r.at, n);
                                  r.at += n;
                                  return static_cast<int64_t>(n);
                              }};
        EXPECT_TRUE(state_->load(plugin_, &stream));
    }

    fs::path home_;
    std::shared_ptr<nivora::platform::FakeWebViewBackend> backend_ = std::make_shared<nivora::platform::FakeWebViewBackend>();
    std::unique_ptr<TestHost> host_;
    const clap_plugin_t* plugin_ = nullptr;
    const clap_plugin_gui_t* gui_ = nullptr;
    const clap_plugin_timer_support_t* timer_ = nullptr;
    const clap_plugin_params_t* params_ = nullptr;
    const clap_plugin_state_t* state_ = nullptr;
    const clap_plugin_tail_t* tail_ = nullptr;
    bool editor_open_ = false;
};

std::string number(double value) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

TEST_F(ThreadStress, EditorValuesReachTheHostWhileBothThreadsRun) {
    ASSERT_TRUE(plugin_->activate(plugin_, 48000, 1, block_frames));
    ASSERT_TRUE(plugin_->start_processing(plugin_));
    open_editor();

    std::atomic<std::uint64_t> audio_blocks{0}, main_steps{0};
    std::atomic<bool> stop{false};
    Watchdog watchdog({&audio_blocks, &main_steps});
    HostOutput output;

    std::thread audio([&] {
        std::mt19937 random(7);
        Automation automation;
        std::vector<float> left(block_frames), right(block_frames), out_left(block_frames), out_right(block_frames);
        float* inputs[] = {left.data(), right.data()};
        float* outputs[] = {out_left.data(), out_right.data()};
        clap_audio_buffer_t in_port{}, out_port{};
        in_port.data32 = inputs;
        in_port.channel_count = 2;
        out_port.data32 = outputs;
        out_port.channel_count = 2;
        float phase = 0.0f;
        while (!stop.load()) {
            for (std::uint32_t i = 0; i < block_frames; ++i) {
                left[i] = right[i] = 0.3f * std::sin(phase);
                phase += 0.05f;
            }
            automation.fill(random);
            if (random() % 10 == 0) {
                // The host flushes instead of processing now and then (never both at once).
                params_->flush(plugin_, automation.clap(), output.clap());
            } else {
                clap_process_t process{};
                process.steady_time = -1;
                process.frames_count = block_frames;
                process.audio_inputs = &in_port;
                process.audio_inputs_count = 1;
                process.audio_outputs = &out_port;
                process.audio_outputs_count = 1;
                process.in_events = automation.clap();
                process.out_events = output.clap();
                if (plugin_->process(plugin_, &process) == CLAP_PROCESS_ERROR) {
                    ADD_FAILURE() << "process failed";
                    return;
                }
                // Hosts may ask for the tail on the audio thread too.
                if (tail_->get(plugin_) == 0) ADD_FAILURE() << "no tail";
            }
            audio_blocks.fetch_add(1);
        }
    });

    // The main thread, as a host and a user at once. Each tick's editor values are remembered
    // for the check, unless that tick loads a preset.
    std::mt19937 random(11);
    std::set<Record> sent;
    std::vector<Record> batch;
    bool batch_loads_preset = false;
    std::vector<std::vector<std::uint8_t>> saved;
    std::uint64_t counter = 0;
    std::set<clap_id> in_gesture;
    auto tick = [&] {
        plugin_->on_main_thread(plugin_);
        if (!batch_loads_preset) sent.insert(batch.begin(), batch.end());
        batch.clear();
        batch_loads_preset = false;
    };
    auto post = [&](const std::string& text) { backend_->last_view().post_message(text); };
    watchdog.phase("main loop");
    const auto end = Clock::now() + run_time;
    while (Clock::now() < end) {
        const std::uint32_t action = random() % 20;
        if (!editor_open_) {
            if (action < 3) open_editor();
        } else if (action < 10) {
            // A drag over a few messages, or a single change; values go round the range at an
            // irrational step, so none repeats.
            const Param& p = params[random() % std::size(params)];
            const std::string id = std::to_string(p.id);
            const bool begin = random() % 2 == 0 && in_gesture.insert(p.id).second;
            if (begin) post(R"({"type":"BeginParameterGesture","id":)" + id + "}");
            for (std::uint32_t n = 1 + random() % 3; n > 0; --n) {
                const double fraction = std::fmod(0.0001 + 0.6180339887498949 * static_cast<double>(++counter), 1.0);
                const double value = p.min + (p.max - p.min) * fraction;
                post(R"({"type":"SetParameterValue","id":)" + id + R"(,"base":)" + number(value) + "}");
                batch.emplace_back(p.id, value);
            }
            if (in_gesture.count(p.id) != 0 && random() % 2 == 0) {
                post(R"({"type":"EndParameterGesture","id":)" + id + "}");
                in_gesture.erase(p.id);
            }
        } else if (action == 10) {
            post(random() % 2 == 0 ? R"({"type":"Undo"})" : R"({"type":"Redo"})");
        } else if (action == 11) {
            post(R"({"type":"LoadNextPreset","forward":true})");
            batch_loads_preset = true;
        } else if (action == 12) {
            post(R"({"type":"RequestState"})");
        } else if (action == 13) {
            (void)backend_->last_view().request("GET", "spectrum://localhost/fetch");
        } else if (action == 14) {
            close_editor();
            in_gesture.clear(); // the tick ends them towards the host
        }
        if (action == 15) {
            // A host save, and now and then a load, each followed by its tick, so that no preset
            // load waits behind the load (a tick right after a host load never loads a preset).
            tick();
            saved.push_back(save());
            if (saved.size() > 1 && random() % 2 == 0) {
                load(saved[random() % saved.size()]);
                tick();
            }
            if (saved.size() > 8) saved.erase(saved.begin());
        }
        timer_->on_timer(plugin_, 1);
        if (random() % 3 == 0) tick();
        if (action == 16 && tail_->get(plugin_) == 0) ADD_FAILURE() << "no tail";
        main_steps.fetch_add(1);
    }

    // Everything the editor sent reaches the audio thread's next blocks.
    watchdog.phase("draining");
    if (editor_open_) close_editor();
    tick();
    tick();
    for (const std::uint64_t seen = audio_blocks.load(); audio_blocks.load() < seen + 3;) std::this_thread::yield();
    stop.store(true);
    audio.join();
    watchdog.phase("teardown");
    plugin_->stop_processing(plugin_);
    plugin_->deactivate(plugin_);

    const std::set<Record> received(output.received.begin(), output.received.end());
    const std::set<Record> refused(output.refused.begin(), output.refused.end());
    std::size_t lost = 0;
    for (const Record& record : sent) {
        if (received.count(record) != 0 || refused.count(record) != 0) continue;
        if (++lost <= 10) ADD_FAILURE() << "editor value " << number(record.second) << " for " << record.first << " never reached the host";
    }
    EXPECT_EQ(lost, 0u) << "of " << sent.size() << " editor values";
    for (const Record& record : output.received) {
        const Param* p = std::find_if(std::begin(params), std::end(params), [&](const Param& q) { return q.id == record.first; });
        if (p == std::end(params)) continue; // parameters only a preset or an undo moved
        EXPECT_TRUE(record.second >= p->min && record.second <= p->max) << record.first << " " << record.second;
    }
    // The run did something: values went out, some were refused, the audio thread kept going.
    EXPECT_GT(sent.size(), 50u);
    EXPECT_FALSE(output.refused.empty());
    EXPECT_GT(audio_blocks.load(), 50u);
    // Length moved on both sides: the host heard of new tails, from the audio thread only.
    EXPECT_GT(host_->tail_changes.load(), 0);
    EXPECT_EQ(host_->tail_changed_off_owner_thread.load(), host_->tail_changes.load());
}

} // namespace
