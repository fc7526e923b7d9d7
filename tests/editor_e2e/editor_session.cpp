/*
 * Drives one plug-in instance the way a host would. The constructor creates and initialises it
 * from the factory's first descriptor and keeps its gui, timer-support and params extensions.
 * open() embeds the editor in a fresh Xlib window, and pump_until() plays the host's main loop.
 * Each pass of that loop fires timer 1, answers pending callback requests with on_main_thread,
 * drains the host's own X connection while counting forwarded key presses, then tallies and clears
 * the host's recorded calls. The destructor runs close() before it destroys the plug-in and closes
 * the display.
 */
#include "tests/editor_e2e/editor_session.h"

#include "tests/host/event_lists.h"

#include <thread>

namespace nivora::test {

EditorSession::EditorSession(const clap_plugin_factory_t* factory) {
    testing::HostOptions options;
    options.gui = true;
    options.timer_support = true;
    host_ = std::make_unique<testing::TestHost>(options);
    const clap_plugin_t* plugin = factory->create_plugin(
        factory, host_->clap(), factory->get_plugin_descriptor(factory, 0)->id);
    // A failed create or init leaves plugin_ null, so ok() is false; after a failed init the
    // created instance is still destroyed.
    if (plugin == nullptr) return;
    if (!plugin->init(plugin)) {
        plugin->destroy(plugin);
        return;
    }
    gui_ = static_cast<const clap_plugin_gui_t*>(plugin->get_extension(plugin, CLAP_EXT_GUI));
    timer_ = static_cast<const clap_plugin_timer_support_t*>(
        plugin->get_extension(plugin, CLAP_EXT_TIMER_SUPPORT));
    params_ =
        static_cast<const clap_plugin_params_t*>(plugin->get_extension(plugin, CLAP_EXT_PARAMS));
    plugin_ = plugin;
    // open, pump_until, flush and value need all three extensions; if any one is missing, the
    // instance is destroyed and plugin_ is reset so ok() reports the failure.
    if (gui_ == nullptr || timer_ == nullptr || params_ == nullptr) {
        plugin->destroy(plugin);
        plugin_ = nullptr;
    }
}

EditorSession::~EditorSession() {
    // The editor and host window go first, while the instance and the display they use still
    // exist; the display is closed last.
    close();
    if (plugin_ != nullptr) plugin_->destroy(plugin_);
    if (display_ != nullptr) XCloseDisplay(display_);
}

std::string EditorSession::open() {
    // The connection is kept across open and close pairs; only the destructor closes it.
    if (display_ == nullptr) display_ = XOpenDisplay(nullptr);
    if (display_ == nullptr) return "no X display";
    if (!gui_->create(plugin_, CLAP_WINDOW_API_X11, false)) return "create failed";
    // Set straight after create, so close() still hides and destroys the editor when a later step
    // returns an error.
    created_ = true;
    if (!gui_->set_scale(plugin_, 1.0)) return "set_scale failed";
    uint32_t width = 0, height = 0;
    if (!gui_->get_size(plugin_, &width, &height)) return "get_size failed";
    host_window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, width, height,
                                       0, 0, 0);
    // Only key presses are selected, which is all pump_until reads from this connection.
    XSelectInput(display_, host_window_, KeyPressMask);
    XMapWindow(display_, host_window_);
    // Flushes the new window to the server before its id is handed to the plug-in.
    XSync(display_, False);
    clap_window_t window{};
    window.api = CLAP_WINDOW_API_X11;
    window.x11 = host_window_;
    if (!gui_->set_parent(plugin_, &window)) return "set_parent failed";
    if (!gui_->show(plugin_)) return "show failed";
    // An empty string means every step succeeded.
    return {};
}

void EditorSession::close() {
    // Each part is guarded and reset, so close() can run twice, as it does when the destructor
    // follows an explicit close.
    if (created_) {
        gui_->hide(plugin_);
        gui_->destroy(plugin_);
        created_ = false;
    }
    if (host_window_ != 0) {
        XDestroyWindow(display_, host_window_);
        XSync(display_, False);
        host_window_ = 0;
    }
}

bool EditorSession::pump_until(const std::function<bool()>& done,
                               std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // done is checked before the deadline, so a condition that is already true returns true
    // without a single pass; a timeout returns false.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        // The test host hands out timer id 1 to every registration.
        if (created_) timer_->on_timer(plugin_, 1);
        // Several requests between two passes still lead to only one on_main_thread call.
        const int requests = host_->callback_requests.load(std::memory_order_relaxed);
        if (requests != callbacks_seen_) {
            callbacks_seen_ = requests;
            plugin_->on_main_thread(plugin_);
        }
        // A host reads its own connection too; only keys matter here.
        while (display_ != nullptr && XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            // Sent by the editor (XSendEvent), not typed into this window directly.
            if (event.type == KeyPress && event.xkey.send_event) ++host_key_presses_;
        }
        // Calls are cleared on each pass, so each pass adds only the requests made since the
        // previous one, and host().calls is empty after pumping.
        flush_requests_ += host_->count("params.request_flush");
        host_->calls.clear();
        // One pass per 16 ms, matching the host timer period.
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    return true;
}

std::vector<std::string> EditorSession::flush() {
    testing::InputEvents in;
    testing::OutputEvents out;
    // The input list is empty, so only the plug-in's output is read. Values go through
    // std::to_string, so 0.25 becomes "value 0 0.250000". Other event types are skipped.
    params_->flush(plugin_, in.clap(), out.clap());
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < out.events.size(); ++i) {
        const auto type = out.header(i).type;
        if (type == CLAP_EVENT_PARAM_VALUE) {
            const auto e = out.as<clap_event_param_value_t>(i);
            lines.push_back("value " + std::to_string(e.param_id) + " " + std::to_string(e.value));
        } else if (type == CLAP_EVENT_PARAM_GESTURE_BEGIN || type == CLAP_EVENT_PARAM_GESTURE_END) {
            const auto e = out.as<clap_event_param_gesture_t>(i);
            lines.push_back((type == CLAP_EVENT_PARAM_GESTURE_BEGIN ? "begin " : "end ") +
                            std::to_string(e.param_id));
        }
    }
    return lines;
}

double EditorSession::value(clap_id id) const {
    double value = 0.0;
    // value starts at 0.0 and is returned as get_value left it.
    params_->get_value(plugin_, id, &value);
    return value;
}

} // namespace nivora::test
