// One plug-in instance from the built nivora.clap with its editor in a plain Xlib window, as a
// host would run it: clap.gui calls, the host timer every 16 ms and main-thread callbacks when
// the plug-in asks for them.
#pragma once

#include "tests/host/test_host.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <X11/Xlib.h>

namespace nivora::test {

class EditorSession {
  public:
    // Creates and initialises the instance; `ok()` tells whether that worked.
    explicit EditorSession(const clap_plugin_factory_t* factory);
    ~EditorSession();
    EditorSession(const EditorSession&) = delete;
    EditorSession& operator=(const EditorSession&) = delete;

    bool ok() const { return plugin_ != nullptr; }
    // create "x11", set_scale 1, set_parent into a new host window of the editor's size, show.
    // Fails with the step that failed.
    std::string open();
    // hide and destroy, then the host window goes.
    void close();

    // Runs the host's timer and callbacks until `done` or the time is up.
    bool pump_until(const std::function<bool()>& done,
                    std::chrono::milliseconds limit = std::chrono::seconds(20));
    void pump_for(std::chrono::milliseconds time) {
        pump_until([] { return false; }, time);
    }

    // The parameter events the host receives through params.flush, as "begin 0", "value 0 x",
    // "end 0".
    std::vector<std::string> flush();
    double value(clap_id id) const;
    // How often the plug-in asked the host for a params flush (it does when a gesture begins,
    // a value changes or a gesture ends).
    int flush_requests() const { return flush_requests_; }
    // Key presses the editor forwarded to the host window.
    int host_key_presses() const { return host_key_presses_; }

    Display* display() const { return display_; }
    Window host_window() const { return host_window_; }
    testing::TestHost& host() { return *host_; }

  private:
    std::unique_ptr<testing::TestHost> host_;
    const clap_plugin_t* plugin_ = nullptr;
    const clap_plugin_gui_t* gui_ = nullptr;
    const clap_plugin_timer_support_t* timer_ = nullptr;
    const clap_plugin_params_t* params_ = nullptr;
    Display* display_ = nullptr; // the host's own connection
    Window host_window_ = 0;
    bool created_ = false;
    int callbacks_seen_ = 0;
    int flush_requests_ = 0;
    int host_key_presses_ = 0;
};

} // namespace nivora::test
