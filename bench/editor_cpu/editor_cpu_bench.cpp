// What an open editor costs the host. The built nivora.clap runs in the test host with its editor
// in a plain X11 window on a private Xvfb (software rendering, display scale 11, the default); the
// host's main thread fires the editor's timer every 16 ms and answers callback requests, and an
// audio thread plays the render tool's demo phrase in real time when a phase asks for audio
// (the last phase processes silence, as many hosts do with the transport stopped).
// Each phase reads, from /proc, the CPU time of the host's main thread and of every process in
// the editor's process group (nivora-editor and WebKit's processes), and prints it as percent
// of one core.
//
//   build/bench/editor_cpu/nivora_editor_cpu_bench [--seconds N] [--plugin PATH/nivora.clap]
//
// --plugin measures another build (by default the one built here), e.g. to compare two commits.
#include "tests/host/event_lists.h"
#include "tests/host/test_host.h"
#include "tests/linux_view/xvfb_server.h"
#include "tools/nivora_render/demo_signal.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Xlib after everything else: its macros (None, Bool, Status) clash with C++ names.
#include <X11/Xlib.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct ProcStat {
    std::string name;
    int ppid = 0;
    int pgrp = 0;
    double cpu_seconds = 0.0; // user + system
};

std::optional<ProcStat> read_stat(const std::string& path) {
    std::ifstream file(path);
    std::string line;
    if (!std::getline(file, line)) return std::nullopt;
    const auto open = line.find('(');
    const auto close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) return std::nullopt;
    ProcStat stat;
    stat.name = line.substr(open + 1, close - open - 1);
    std::istringstream rest(line.substr(close + 2));
    std::vector<std::string> fields;
    for (std::string field; rest >> field;)
        fields.push_back(field);
    // Fields from the state on: state ppid pgrp session tty tpgid flags minflt cminflt majflt
    // cmajflt utime stime.
    if (fields.size() < 13) return std::nullopt;
    stat.ppid = std::stoi(fields[1]);
    stat.pgrp = std::stoi(fields[2]);
    const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    stat.cpu_seconds = (std::stod(fields[11]) + std::stod(fields[12])) / tick;
    return stat;
}

std::vector<std::pair<int, ProcStat>> all_processes() {
    std::vector<std::pair<int, ProcStat>> found;
    DIR* dir = opendir("/proc");
    if (dir == nullptr) return found;
    while (dirent* entry = readdir(dir)) {
        const int pid = std::atoi(entry->d_name);
        if (pid <= 0) continue;
        if (auto stat = read_stat("/proc/" + std::to_string(pid) + "/stat"))
            found.emplace_back(pid, *stat);
    }
    closedir(dir);
    return found;
}

// The editor program started by this process (it leads its own process group).
int editor_pid() {
    for (const auto& [pid, stat] : all_processes())
        if (stat.ppid == getpid() && stat.name == "nivora-editor") return pid;
    return 0;
}

// CPU seconds so far of the processes that make up one measurement.
struct Sample {
    double main_thread = 0.0;
    double audio_thread = 0.0;
    std::map<std::string, double> editor; // by process name, summed over the group
    double xvfb = 0.0;
};

class Meter {
  public:
    Meter(pid_t main_tid, int xvfb_pid) : main_tid_(main_tid), xvfb_pid_(xvfb_pid) {}
    void set_audio_tid(pid_t tid) { audio_tid_ = tid; }

    Sample sample(int editor_group) const {
        Sample s;
        const std::string self = "/proc/" + std::to_string(getpid()) + "/task/";
        if (auto stat = read_stat(self + std::to_string(main_tid_) + "/stat"))
            s.main_thread = stat->cpu_seconds;
        if (audio_tid_ != 0)
            if (auto stat = read_stat(self + std::to_string(audio_tid_) + "/stat"))
                s.audio_thread = stat->cpu_seconds;
        for (const auto& [pid, stat] : all_processes()) {
            if (editor_group != 0 && stat.pgrp == editor_group) s.editor[stat.name] += stat.cpu_seconds;
            if (pid == xvfb_pid_) s.xvfb = stat.cpu_seconds;
        }
        return s;
    }

  private:
    pid_t main_tid_;
    pid_t audio_tid_ = 0;
    int xvfb_pid_;
};

// The host: one instance, its editor in a window of ours, the timer and callbacks on this
// thread, and an audio thread that plays the demo in real time while `playing`.
class Host {
  public:
    explicit Host(const std::string& plugin_path) : library_(plugin_path) {}

    bool start(std::string& why) {
        nivora::testing::HostOptions options;
        options.gui = true;
        options.timer_support = true;
        host_ = std::make_unique<nivora::testing::TestHost>(options);
        host_->record_calls = false;
        factory_ = library_.factory();
        if (factory_ == nullptr) return fail(why, "no plug-in factory");
        plugin_ = factory_->create_plugin(factory_, host_->clap(),
                                          factory_->get_plugin_descriptor(factory_, 0)->id);
        if (plugin_ == nullptr || !plugin_->init(plugin_)) return fail(why, "init failed");
        gui_ = static_cast<const clap_plugin_gui_t*>(plugin_->get_extension(plugin_, CLAP_EXT_GUI));
        timer_ = static_cast<const clap_plugin_timer_support_t*>(
            plugin_->get_extension(plugin_, CLAP_EXT_TIMER_SUPPORT));
        if (gui_ == nullptr || timer_ == nullptr) return fail(why, "no clap.gui or timer support");
        if (!plugin_->activate(plugin_, nivora::render::demo_sample_rate, 1, block))
            return fail(why, "activate failed");
        display_ = XOpenDisplay(nullptr);
        if (display_ == nullptr) return fail(why, "no X display");
        if (!gui_->create(plugin_, CLAP_WINDOW_API_X11, false)) return fail(why, "gui create failed");
        (void)gui_->set_scale(plugin_, 1.0);
        uint32_t width = 0, height = 0;
        if (!gui_->get_size(plugin_, &width, &height)) return fail(why, "gui get_size failed");
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, width, height,
                                      0, 0, 0);
        XMapWindow(display_, window_);
        XSync(display_, False);
        clap_window_t parent{};
        parent.api = CLAP_WINDOW_API_X11;
        parent.x11 = window_;
        if (!gui_->set_parent(plugin_, &parent)) return fail(why, "gui set_parent failed");
        if (!gui_->show(plugin_)) return fail(why, "gui show failed");
        audio_ = std::thread([this] { play(); });
        return true;
    }

    ~Host() {
        stopping_ = true;
        if (audio_.joinable()) audio_.join();
        if (plugin_ != nullptr) {
            if (gui_ != nullptr) gui_->destroy(plugin_);
            plugin_->destroy(plugin_);
        }
        if (window_ != 0) XDestroyWindow(display_, window_);
        if (display_ != nullptr) XCloseDisplay(display_);
    }

    // The host's main thread for `time`: the editor's timer every 16 ms, callbacks when asked.
    void run_for(Clock::duration time) {
        const auto end = Clock::now() + time;
        auto next = Clock::now();
        while (Clock::now() < end) {
            timer_->on_timer(plugin_, 1); // the test host hands out timer id 1
            const int requests = host_->callback_requests.load(std::memory_order_relaxed);
            if (requests != callbacks_seen_) {
                callbacks_seen_ = requests;
                ++callbacks_run_;
                plugin_->on_main_thread(plugin_);
            }
            while (XPending(display_) > 0) {
                XEvent event;
                XNextEvent(display_, &event);
            }
            next += 16ms;
            std::this_thread::sleep_until(next);
        }
    }

    void hide() { gui_->hide(plugin_); }
    void show() { gui_->show(plugin_); }
    void set_playing(bool playing) { playing_ = playing; }
    // The host keeps processing, with silence in (a stopped transport in many hosts).
    void set_silent(bool silent) { silent_ = silent; }
    pid_t audio_tid() const { return audio_tid_.load(); }
    int callbacks_run() const { return callbacks_run_; }

  private:
    static constexpr uint32_t block = 256;

    bool fail(std::string& why, const char* text) {
        why = text;
        return false;
    }

    // Blocks of 256 frames at the demo's rate, paced by the clock; silence while not playing
    // (the host stops calling process, as a stopped transport does in many hosts).
    void play() {
        audio_tid_ = static_cast<pid_t>(syscall(SYS_gettid));
        const std::vector<float> demo = nivora::render::make_demo_signal();
        const std::size_t demo_frames = demo.size() / 2;
        std::vector<float> in_left(block), in_right(block), out_left(block), out_right(block);
        float* in_channels[2] = {in_left.data(), in_right.data()};
        float* out_channels[2] = {out_left.data(), out_right.data()};
        clap_audio_buffer_t in_port{}, out_port{};
        in_port.data32 = in_channels;
        in_port.channel_count = 2;
        out_port.data32 = out_channels;
        out_port.channel_count = 2;
        nivora::testing::InputEvents events;
        nivora::testing::OutputEvents output(64);
        bool processing = false;
        std::size_t position = 0;
        const auto period = std::chrono::nanoseconds(
            static_cast<long long>(1e9 * block / nivora::render::demo_sample_rate));
        auto next = Clock::now();
        while (!stopping_) {
            next += period;
            std::this_thread::sleep_until(next);
            if (!playing_) continue;
            if (!processing) processing = plugin_->start_processing(plugin_);
            for (uint32_t i = 0; i < block; ++i) {
                in_left[i] = silent_ ? 0.0f : demo[2 * position];
                in_right[i] = silent_ ? 0.0f : demo[2 * position + 1];
                position = (position + 1) % demo_frames;
            }
            clap_process_t process{};
            process.steady_time = -1;
            process.frames_count = block;
            process.audio_inputs = &in_port;
            process.audio_inputs_count = 1;
            process.audio_outputs = &out_port;
            process.audio_outputs_count = 1;
            process.in_events = events.clap();
            process.out_events = output.clap();
            (void)plugin_->process(plugin_, &process);
            output.events.clear();
        }
        if (processing) plugin_->stop_processing(plugin_);
    }

    nivora::testing::PluginLibrary library_;
    std::unique_ptr<nivora::testing::TestHost> host_;
    const clap_plugin_factory_t* factory_ = nullptr;
    const clap_plugin_t* plugin_ = nullptr;
    const clap_plugin_gui_t* gui_ = nullptr;
    const clap_plugin_timer_support_t* timer_ = nullptr;
    Display* display_ = nullptr;
    Window window_ = 0;
    int callbacks_seen_ = 0;
    int callbacks_run_ = 0;
    std::thread audio_;
    std::atomic<pid_t> audio_tid_{0};
    std::atomic<bool> playing_{false};
    std::atomic<bool> silent_{false};
    std::atomic<bool> stopping_{false};
};

double percent(double seconds, double over) {
    return 100.0 * seconds / over;
}

// Runs the host for `seconds` and prints what each part cost.
void measure(Host& host, const Meter& meter, const char* phase, double seconds) {
    const int group = editor_pid();
    const Sample before = meter.sample(group);
    const int callbacks_before = host.callbacks_run();
    const auto start = Clock::now();
    host.run_for(std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds)));
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    const Sample after = meter.sample(group);

    double editor = 0.0;
    std::string parts;
    for (const auto& [name, cpu] : after.editor) {
        const auto old = before.editor.find(name);
        const double used = cpu - (old != before.editor.end() ? old->second : 0.0);
        editor += used;
        char part[96];
        std::snprintf(part, sizeof part, "%s%s %.1f", parts.empty() ? "" : ", ", name.c_str(),
                      percent(used, elapsed));
        parts += part;
    }
    const double main_thread = after.main_thread - before.main_thread;
    std::printf("%-14s editor processes %5.1f %% + host main thread %5.1f %% = %5.1f %% of one "
                "core   [%s; audio thread %.1f %%, Xvfb %.1f %%, %d main-thread callbacks]\n",
                phase, percent(editor, elapsed), percent(main_thread, elapsed),
                percent(editor + main_thread, elapsed), parts.c_str(),
                percent(after.audio_thread - before.audio_thread, elapsed),
                percent(after.xvfb - before.xvfb, elapsed), host.callbacks_run() - callbacks_before);
    std::fflush(stdout);
}

int xvfb_pid_of(const std::string& display) {
    // Xvfb is our child; its display is the only one it serves.
    for (const auto& [pid, stat] : all_processes())
        if (stat.ppid == getpid() && stat.name == "Xvfb") return pid;
    (void)display;
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    double seconds = 10.0;
    std::string plugin_path = NIVORA_PLUGIN_PATH;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--seconds" && i + 1 < argc) {
            seconds = std::atof(argv[++i]);
        } else if (arg == "--plugin" && i + 1 < argc) {
            plugin_path = argv[++i];
        } else {
            std::fprintf(stderr, "usage: %s [--seconds N] [--plugin PATH]\n", argv[0]);
            return 2;
        }
    }
    if (!(seconds > 0.0)) seconds = 10.0;

    // A private home: the default display scale (11), no presets or caches of the user's.
    const fs::path home = fs::temp_directory_path() / ("nivora-editor-cpu-" + std::to_string(getpid()));
    fs::create_directories(home);
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
        const fs::path folder = home / name;
        fs::create_directories(folder);
        setenv(name, folder.c_str(), 1);
    }

    nivora::test::XvfbServer xvfb;
    std::string why;
    if (!xvfb.start(why)) {
        std::fprintf(stderr, "no X server: %s\n", why.c_str());
        return 1;
    }
    const pid_t main_tid = static_cast<pid_t>(syscall(SYS_gettid));
    Meter meter(main_tid, xvfb_pid_of(xvfb.display()));
    int status = 0;
    {
        Host host(plugin_path);
        if (!host.start(why)) {
            std::fprintf(stderr, "the editor did not open: %s\n", why.c_str());
            status = 1;
        } else {
            meter.set_audio_tid(host.audio_tid());
            // The editor process starts, the document loads and settles.
            host.run_for(5s);
            if (editor_pid() == 0) {
                std::fprintf(stderr, "no nivora-editor process is running\n");
                status = 1;
            } else {
                std::string load;
                std::getline(std::ifstream("/proc/loadavg"), load);
                std::printf("%.0f s per phase, load average before: %s\n", seconds, load.c_str());
                meter.set_audio_tid(host.audio_tid());
                measure(host, meter, "open, idle", seconds);
                host.set_playing(true);
                host.run_for(1s);
                measure(host, meter, "open, audio", seconds);
                host.hide();
                host.run_for(1s);
                measure(host, meter, "hidden, audio", seconds);
                host.show();
                host.run_for(1s);
                measure(host, meter, "shown, audio", seconds);
                // The tail dies away (Length 1 s at the defaults) into frames that repeat.
                host.set_silent(true);
                host.run_for(8s);
                measure(host, meter, "open, silence", seconds);
                host.set_playing(false);
            }
        }
    }
    fs::remove_all(home);
    return status;
}
