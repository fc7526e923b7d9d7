// nivora-old-system-host: a small CLAP host that needs nothing beyond the C library, so it runs in
// a bare old-distribution root next to the installed plug-in. Xlib is opened at run time because
// that root has the library but no development files.
//
//   nivora-old-system-host state PLUGIN.clap
//   nivora-old-system-host editor PLUGIN.clap SECONDS
#include <algorithm>
#include <atomic>
#include <chrono>
#include <clap/all.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Leaves at once: running the plug-in's teardown with its threads still busy could crash and
// hide the reason.
[[noreturn]] void fail(const std::string& reason) {
    // std::_Exit flushes no stdio buffers, so everything written so far is flushed here first; it
    // also skips atexit handlers and static destructors.
    std::fprintf(stderr, "%s\n", reason.c_str());
    std::fflush(nullptr);
    std::_Exit(1);
}

// Not among our ABI headers; the plug-in may ask for it and it is two functions.
struct HostThreadCheck {
    bool(CLAP_ABI* is_main_thread)(const clap_host_t* host);
    bool(CLAP_ABI* is_audio_thread)(const clap_host_t* host);
};

// A registered timer: `due` is the next time the editor loop calls it, moved on by `period` after
// each call.
struct Timer {
    clap_id id;
    std::chrono::milliseconds period;
    Clock::time_point due;
};

// clap.host_data points back at this object, so a Host must stay where it was constructed for as
// long as the plug-in holds the clap_host_t.
struct Host {
    clap_host_t clap{};
    std::thread::id main_thread = std::this_thread::get_id();
    bool in_process = false; // this host processes on its main thread
    std::vector<Timer> timers;
    clap_id next_timer_id = 1;
    // Atomic because request_callback may be called from any thread; only the editor loop reads
    // and clears it.
    std::atomic<bool> callback_requested{false};
    uint32_t resize_width = 0, resize_height = 0; // a resize the plug-in asked for, not yet done
    bool editor_closed_by_plugin = false;

    Host();
    static Host& of(const clap_host_t* h) { return *static_cast<Host*>(h->host_data); }
    bool on_main_thread() const { return std::this_thread::get_id() == main_thread; }
};

// The table follows the clap_log_severity values 0 to 6 in order; any other value prints "?".
const char* severity_name(clap_log_severity severity) {
    static const char* const names[] = {
        "debug", "info", "warning", "error", "fatal", "host misbehaving", "plugin misbehaving"};
    return severity >= 0 && severity <= CLAP_LOG_PLUGIN_MISBEHAVING ? names[severity] : "?";
}

const clap_host_log_t host_log{[](const clap_host_t*, clap_log_severity severity, const char* msg) {
    std::fprintf(stderr, "plugin log: %s: %s\n", severity_name(severity), msg ? msg : "(null)");
}};
// With processing done on the main thread, that thread counts as the main thread outside process()
// and as the audio thread inside it, and every other thread is neither.
const HostThreadCheck host_thread_check{
    [](const clap_host_t* h) { return Host::of(h).on_main_thread() && !Host::of(h).in_process; },
    [](const clap_host_t* h) { return Host::of(h).on_main_thread() && Host::of(h).in_process; }};
// The params, state and latency notifications are accepted and ignored.
const clap_host_params_t host_params{[](const clap_host_t*, clap_param_rescan_flags) {},
                                     [](const clap_host_t*, clap_id, clap_param_clear_flags) {},
                                     [](const clap_host_t*) {}};
const clap_host_state_t host_state{[](const clap_host_t*) {}};
const clap_host_latency_t host_latency{[](const clap_host_t*) {}};
// A resize request is only recorded and reported as granted; the editor loop carries it out. A
// plug-in's close notice sets the flag whatever its second argument says.
const clap_host_gui_t host_gui{
    [](const clap_host_t*) {},
    [](const clap_host_t* h, uint32_t width, uint32_t height) {
        Host::of(h).resize_width = width;
        Host::of(h).resize_height = height;
        return true;
    },
    [](const clap_host_t*) { return true; }, [](const clap_host_t*) { return true; },
    [](const clap_host_t* h, bool) { Host::of(h).editor_closed_by_plugin = true; }};
const clap_host_timer_support_t host_timers{
    [](const clap_host_t* h, uint32_t period_ms, clap_id* id) {
        Host& host = Host::of(h);
        // Registration is refused off the main thread or without somewhere to store the id; ids
        // start at 1 and are never reused.
        if (!host.on_main_thread() || id == nullptr) return false;
        *id = host.next_timer_id++;
        // A zero period is treated as 1 ms.
        const std::chrono::milliseconds period(period_ms > 0 ? period_ms : 1);
        host.timers.push_back({*id, period, Clock::now() + period});
        return true;
    },
    [](const clap_host_t* h, clap_id id) {
        // Removes the first timer with that id; an unknown id returns false.
        auto& timers = Host::of(h).timers;
        for (auto it = timers.begin(); it != timers.end(); ++it) {
            if (it->id == id) {
                timers.erase(it);
                return true;
            }
        }
        return false;
    }};

Host::Host() {
    clap.clap_version = CLAP_VERSION;
    clap.host_data = this;
    clap.name = "Nivora Old System Host";
    clap.vendor = "Vesk Audio";
    clap.url = "https://example.invalid";
    clap.version = "1.0";
    // A null id is compared as an empty string, so it matches nothing; the thread-check id is a
    // literal because no header here defines it.
    clap.get_extension = [](const clap_host_t*, const char* id) -> const void* {
        const std::string name = id ? id : "";
        if (name == CLAP_EXT_LOG) return &host_log;
        if (name == "clap.thread-check") return &host_thread_check;
        if (name == CLAP_EXT_PARAMS) return &host_params;
        if (name == CLAP_EXT_STATE) return &host_state;
        if (name == CLAP_EXT_LATENCY) return &host_latency;
        if (name == CLAP_EXT_GUI) return &host_gui;
        if (name == CLAP_EXT_TIMER_SUPPORT) return &host_timers;
        return nullptr;
    };
    clap.request_restart = [](const clap_host_t*) {};
    clap.request_process = [](const clap_host_t*) {};
    // Only the editor loop answers this with on_main_thread; in the state run the flag is set and
    // never read.
    clap.request_callback = [](const clap_host_t* h) { Host::of(h).callback_requested = true; };
}

// The plug-in library, initialised through clap_entry; the first descriptor is the product.
struct Library {
    void* handle = nullptr;
    const clap_plugin_entry_t* entry = nullptr;
    const clap_plugin_factory_t* factory = nullptr;

    explicit Library(const char* path) {
        // RTLD_NOW resolves every symbol at load time, so a library needing something the old root
        // lacks fails here and not later mid-call.
        handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) fail(std::string("dlopen failed: ") + dlerror());
        entry = static_cast<const clap_plugin_entry_t*>(dlsym(handle, "clap_entry"));
        if (entry == nullptr) fail("no clap_entry in the plug-in");
        // The version is checked before any entry function is called.
        if (!clap_version_is_compatible(entry->clap_version)) fail("incompatible CLAP version");
        if (!entry->init(path)) fail("clap_entry.init failed");
        factory =
            static_cast<const clap_plugin_factory_t*>(entry->get_factory(CLAP_PLUGIN_FACTORY_ID));
        if (factory == nullptr || factory->get_plugin_count(factory) == 0)
            fail("no plug-in factory");
    }
    ~Library() { close(); }
    // Calls deinit and unloads once; a second call, such as from the destructor after an explicit
    // close, does nothing. Both runs destroy their instance before calling it.
    void close() {
        if (handle == nullptr) return;
        entry->deinit();
        dlclose(handle);
        handle = nullptr;
    }

    // Always instantiates the factory's first descriptor; a missing descriptor, a failed creation
    // or a failed init ends the run.
    const clap_plugin_t* create(Host& host) const {
        const clap_plugin_descriptor_t* desc = factory->get_plugin_descriptor(factory, 0);
        const clap_plugin_t* plugin =
            desc ? factory->create_plugin(factory, &host.clap, desc->id) : nullptr;
        if (plugin == nullptr) fail("create_plugin failed");
        if (!plugin->init(plugin)) fail("plugin init failed");
        return plugin;
    }
};

template <typename T>
const T* extension(const clap_plugin_t* plugin, const char* id) {
    // Ending the run on a missing extension means callers never see a null table.
    const auto* ext = static_cast<const T*>(plugin->get_extension(plugin, id));
    if (ext == nullptr) fail(std::string("plug-in has no ") + id);
    return ext;
}

// Holds at most one event: all a block here ever carries.
struct InputEvents {
    const clap_event_header_t* event = nullptr;
    // ctx is this object's address, so an InputEvents must be used where it was built; size
    // converts the null test to 1 or 0, and get returns the one event whatever index it is asked
    // for.
    clap_input_events_t clap{this,
                             [](const clap_input_events_t* l) -> uint32_t {
                                 return static_cast<InputEvents*>(l->ctx)->event != nullptr;
                             },
                             [](const clap_input_events_t* l, uint32_t) {
                                 return static_cast<InputEvents*>(l->ctx)->event;
                             }};
};
// Accepts every event the plug-in pushes and drops it.
const clap_output_events_t ignored_output{
    nullptr, [](const clap_output_events_t*, const clap_event_header_t*) { return true; }};

// --- state -----------------------------------------------------------------------------------

std::vector<uint8_t> save_state(const clap_plugin_t* plugin) {
    std::vector<uint8_t> bytes;
    // Appends every byte and reports the full size as written, so the plug-in never sees a short
    // write.
    const clap_ostream_t out{&bytes, [](const clap_ostream_t* s, const void* data, uint64_t size) {
                                 auto& to = *static_cast<std::vector<uint8_t>*>(s->ctx);
                                 const auto* from = static_cast<const uint8_t*>(data);
                                 to.insert(to.end(), from, from + size);
                                 return static_cast<int64_t>(size);
                             }};
    if (!extension<clap_plugin_state_t>(plugin, CLAP_EXT_STATE)->save(plugin, &out))
        fail("state save failed");
    return bytes;
}

void load_state(const clap_plugin_t* plugin, const std::vector<uint8_t>& bytes) {
    struct Reader {
        const std::vector<uint8_t>& bytes;
        size_t at = 0;
    } reader{bytes};
    // Small reads, as a host reading from a file in pieces would hand them over.
    const clap_istream_t in{
        &reader, [](const clap_istream_t* s, void* buffer, uint64_t size) {
            auto& r = *static_cast<Reader*>(s->ctx);
            // Each read returns at most 100 bytes and 0 at the end: 250 bytes come back as 100,
            // 100, 50, then 0.
            const size_t n = std::min<size_t>({size, 100, r.bytes.size() - r.at});
            std::memcpy(buffer, r.bytes.data() + r.at, n);
            r.at += n;
            return static_cast<int64_t>(n);
        }};
    if (!extension<clap_plugin_state_t>(plugin, CLAP_EXT_STATE)->load(plugin, &in))
        fail("state load failed");
}

clap_param_info_t find_param(const clap_plugin_t* plugin, const char* name) {
    const auto* params = extension<clap_plugin_params_t>(plugin, CLAP_EXT_PARAMS);
    clap_param_info_t info{};
    // Matches the exact display name; an index whose get_info fails is skipped.
    for (uint32_t i = 0; i < params->count(plugin); ++i)
        if (params->get_info(plugin, i, &info) && std::strcmp(info.name, name) == 0) return info;
    // fail does not return, so no value is needed after it.
    fail(std::string("no parameter named ") + name);
}

double param_value(const clap_plugin_t* plugin, clap_id id) {
    double value = NAN;
    if (!extension<clap_plugin_params_t>(plugin, CLAP_EXT_PARAMS)->get_value(plugin, id, &value))
        fail("params get_value failed");
    return value;
}

// Runs a few blocks of noise through an active instance; the first block carries `event`.
void process_blocks(Host& host, const clap_plugin_t* plugin, const clap_event_header_t* event) {
    // 20 blocks of 512 stereo frames, each channel a separate run within one vector.
    constexpr uint32_t frames = 512, channels = 2;
    std::vector<float> in(frames * channels), out(frames * channels);
    float* in_ptrs[channels] = {in.data(), in.data() + frames};
    float* out_ptrs[channels] = {out.data(), out.data() + frames};
    // 32-bit channel pointers only, no 64-bit data, zero latency and no constant channels.
    clap_audio_buffer_t in_buffer{in_ptrs, nullptr, channels, 0, 0};
    clap_audio_buffer_t out_buffer{out_ptrs, nullptr, channels, 0, 0};
    uint32_t seed = 1;
    double energy = 0.0;
    for (int block = 0; block < 20; ++block) {
        for (float& sample : in) {
            seed = seed * 1664525u + 1013904223u;
            // The top 24 bits of the seed divided by 2^23 give 0 to 2; minus 1 and times 0.25
            // gives noise in -0.25 to 0.25.
            sample = 0.25f * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
        }
        InputEvents events;
        if (block == 0) events.event = event;
        const clap_process_t process{
            block * int64_t{frames}, frames, nullptr, &in_buffer, &out_buffer, 1, 1, &events.clap,
            &ignored_output};
        // Set around the call so that thread-check calls from inside process() report the audio
        // thread.
        host.in_process = true;
        const clap_process_status status = plugin->process(plugin, &process);
        host.in_process = false;
        if (status == CLAP_PROCESS_ERROR) fail("process returned an error");
        for (float sample : out) {
            if (!std::isfinite(sample)) fail("process wrote a non-finite sample");
            energy += double{sample} * sample;
        }
    }
    // Energy sums over all 20 blocks, so only output that stays silent throughout fails.
    if (energy == 0.0) fail("process left the output silent for noise in");
}

// Sets Mix on one processing instance through a parameter event and saves its state. It then loads
// that state into a second, never-activated instance, saves again, and requires the same bytes and
// the set value.
int run_state(const char* path) {
    Host host;
    Library library(path);
    constexpr double wanted = 0.25;

    const clap_plugin_t* a = library.create(host);
    const clap_param_info_t mix = find_param(a, "Mix");
    // If Mix already defaulted to 0.25, a restored value could not be told apart from a state that
    // was never loaded.
    if (mix.default_value == wanted) fail("Mix already defaults to the test value");
    if (!a->activate(a, 48000.0, 1, 512)) fail("activate failed");
    if (!a->start_processing(a)) fail("start_processing failed");
    clap_event_param_value_t event{};
    // Event size, time 0 within the block, core event space, parameter-value type, no flags.
    event.header = {sizeof event, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
    event.param_id = mix.id;
    event.cookie = mix.cookie;
    event.note_id = -1;
    // -1 is the CLAP wildcard for note id, port, channel and key, so the value applies to the
    // whole parameter.
    event.port_index = event.channel = event.key = -1;
    event.value = wanted;
    process_blocks(host, a, &event.header);
    const std::vector<uint8_t> saved = save_state(a);
    const double a_value = param_value(a, mix.id);
    // Torn down in the reverse of its start-up order: stop processing, deactivate, then destroy.
    a->stop_processing(a);
    a->deactivate(a);
    a->destroy(a);

    const clap_plugin_t* b = library.create(host);
    load_state(b, saved);
    const std::vector<uint8_t> resaved = save_state(b);
    const double b_value = param_value(b, mix.id);
    b->destroy(b);
    // The checks run after the library is unloaded, so success is printed only once deinit and
    // dlclose have also returned.
    library.close();

    if (saved != resaved)
        fail("state differs after load and save: " + std::to_string(saved.size()) + " vs " +
             std::to_string(resaved.size()) + " bytes");
    if (b_value != wanted)
        fail("Mix after load is " + std::to_string(b_value) + " (set to " + std::to_string(wanted) +
             ", the first instance had " + std::to_string(a_value) + ")");
    std::printf("state: %zu bytes, Mix %g restored\n", saved.size(), b_value);
    return 0;
}

// --- editor ----------------------------------------------------------------------------------

struct Display;
using Window = unsigned long;
// 24 longs matches the size of Xlib's event union, so XNextEvent has room for any event; only the
// storage is used.
union XEvent {
    int type;
    long pad[24];
};

struct Xlib {
    // libX11 is opened in the member initialiser, before the constructor body checks the handle.
    void* handle = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    Display* (*OpenDisplay)(const char*) = nullptr;
    int (*DefaultScreen)(Display*) = nullptr;
    Window (*RootWindow)(Display*, int) = nullptr;
    unsigned long (*BlackPixel)(Display*, int) = nullptr;
    Window (*CreateSimpleWindow)(Display*, Window, int, int, unsigned, unsigned, unsigned,
                                 unsigned long, unsigned long) = nullptr;
    int (*MapWindow)(Display*, Window) = nullptr;
    int (*ResizeWindow)(Display*, Window, unsigned, unsigned) = nullptr;
    int (*Sync)(Display*, int) = nullptr;
    int (*Pending)(Display*) = nullptr;
    int (*NextEvent)(Display*, XEvent*) = nullptr;
    int (*DestroyWindow)(Display*, Window) = nullptr;
    int (*CloseDisplay)(Display*) = nullptr;

    Xlib() {
        if (handle == nullptr) fail(std::string("cannot open libX11.so.6: ") + dlerror());
        load(OpenDisplay, "XOpenDisplay");
        load(DefaultScreen, "XDefaultScreen");
        load(RootWindow, "XRootWindow");
        load(BlackPixel, "XBlackPixel");
        load(CreateSimpleWindow, "XCreateSimpleWindow");
        load(MapWindow, "XMapWindow");
        load(ResizeWindow, "XResizeWindow");
        load(Sync, "XSync");
        load(Pending, "XPending");
        load(NextEvent, "XNextEvent");
        load(DestroyWindow, "XDestroyWindow");
        load(CloseDisplay, "XCloseDisplay");
    }
    template <typename F>
    void load(F& function, const char* name) {
        // Every symbol is required; any one missing ends the run with its name.
        function = reinterpret_cast<F>(dlsym(handle, name));
        if (function == nullptr) fail(std::string("libX11 has no ") + name);
    }
};

// Opens the display, creates the plug-in and its X11 editor inside a plain window, then drives
// timers, callbacks and resizes for SECONDS. Afterwards it tears everything down and fails if the
// plug-in closed its own editor.
int run_editor(const char* path, double seconds) {
    if (std::getenv("DISPLAY") == nullptr) fail("DISPLAY is not set");
    Xlib x;
    Display* display = x.OpenDisplay(nullptr);
    if (display == nullptr) fail("cannot open the X display");
    const int screen = x.DefaultScreen(display);

    Host host;
    Library library(path);
    const clap_plugin_t* plugin = library.create(host);
    const auto* gui = extension<clap_plugin_gui_t>(plugin, CLAP_EXT_GUI);
    const auto* timer = extension<clap_plugin_timer_support_t>(plugin, CLAP_EXT_TIMER_SUPPORT);
    if (!gui->is_api_supported(plugin, CLAP_WINDOW_API_X11, false))
        fail("gui: x11 embedding not supported");
    if (!gui->create(plugin, CLAP_WINDOW_API_X11, false)) fail("gui: create x11 failed");
    (void)gui->set_scale(plugin, 1.0); // declining is allowed: the plug-in then follows the window
    uint32_t width = 0, height = 0;
    // A zero width or height is treated as a failure, since the window is created at exactly this
    // size.
    if (!gui->get_size(plugin, &width, &height) || width == 0 || height == 0)
        fail("gui: get_size failed");

    const Window window = x.CreateSimpleWindow(display, x.RootWindow(display, screen), 0, 0, width,
                                               height, 0, 0, x.BlackPixel(display, screen));
    x.MapWindow(display, window);
    // XSync waits until the server has processed the create and map, so the window exists before
    // its id is passed to set_parent.
    x.Sync(display, 0);
    clap_window_t parent{};
    parent.api = CLAP_WINDOW_API_X11;
    parent.x11 = window;
    if (!gui->set_parent(plugin, &parent)) fail("gui: set_parent failed");
    if (!gui->show(plugin)) fail("gui: show failed");
    std::printf("window: 0x%lx size: %ux%u\n", window, width, height);
    std::fflush(stdout);

    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
        // A copy: a timer may come or go while another one runs.
        const std::vector<Timer> timers = host.timers;
        for (const Timer& t : timers) {
            const auto now = Clock::now();
            // Timers are checked against a fresh time before each one, since an earlier callback
            // in the same pass may have taken a while.
            if (now < t.due) continue;
            for (Timer& live : host.timers)
                if (live.id == t.id) live.due = std::max(t.due + t.period, now);
            timer->on_timer(plugin, t.id);
        }
        // exchange reads and clears the flag in one step, so a request made during on_main_thread
        // is kept for the next pass.
        if (host.callback_requested.exchange(false)) plugin->on_main_thread(plugin);
        // A zero width means no resize is pending; the window is resized first, then the plug-in
        // is told its new size.
        if (host.resize_width != 0) {
            x.ResizeWindow(display, window, host.resize_width, host.resize_height);
            gui->set_size(plugin, host.resize_width, host.resize_height);
            host.resize_width = host.resize_height = 0;
        }
        // Nothing is selected on the window; this only keeps the connection's queue empty.
        while (x.Pending(display) > 0) {
            XEvent event;
            x.NextEvent(display, &event);
        }
        // The 5 ms sleep sets how finely timers are honoured.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    // Asked before the host closes it: only a close of the plug-in's own doing is a fault.
    const bool closed_by_plugin = host.editor_closed_by_plugin;
    // The editor is hidden and destroyed before the instance; the X window is destroyed only after
    // the library is closed, so the plug-in never holds a parent that no longer exists.
    gui->hide(plugin);
    gui->destroy(plugin);
    // Timers still registered are only reported, not treated as a failure.
    if (!host.timers.empty())
        std::fprintf(stderr, "host: the plug-in left %zu timer(s) registered\n",
                     host.timers.size());
    plugin->destroy(plugin);
    library.close();
    x.DestroyWindow(display, window);
    x.CloseDisplay(display);
    // The failure is raised only after teardown, so teardown is exercised on that path too.
    if (closed_by_plugin) fail("editor: the plug-in closed its editor during the run");
    std::printf("editor: closed\n");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Without arguments the command is empty and falls through to the usage message.
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "state" && argc == 3) return run_state(argv[2]);
    if (command == "editor" && argc == 4) {
        char* rest = nullptr;
        const double seconds = std::strtod(argv[3], &rest);
        // Rejects an empty argument, trailing text ("2.5s" leaves rest at 's'), negative values
        // and NaN, for which the >= test is false.
        if (rest == argv[3] || *rest != '\0' || !(seconds >= 0)) fail("SECONDS must be a number");
        return run_editor(argv[2], seconds);
    }
    // Any other command or argument count ends here with exit status 1.
    fail("usage: nivora-old-system-host state PLUGIN.clap | editor PLUGIN.clap SECONDS");
}
