/*
 * Sets up the shared X environment once per process. The suite hook turns off GTK's session
 * services, starts one Xvfb held in a static and records why tests must skip. Each test then opens
 * its own display connection and maps a host window, and pump_until drives the backend's pump
 * every 5 ms until a condition holds.
 */
#include "tests/linux_view/xvfb_fixture.h"

#include "tests/linux_view/xvfb_server.h"

#include <cstdlib>
#include <thread>

namespace nivora::test {

std::string XvfbFixture::skip_reason_;

void XvfbFixture::SetUpTestSuite() {
    // Every suite derived from the fixture runs this hook, so the flag limits the environment and
    // server setup to the first call.
    static bool started = false;
    if (started) return;
    started = true;
    // Keep GTK away from the session's D-Bus services: a test must not start daemons that
    // outlive it, nor depend on them.
    setenv("NO_AT_BRIDGE", "1", 1);
    setenv("GSETTINGS_BACKEND", "memory", 1);
    setenv("GIO_USE_VFS", "local", 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    // Stopped when the process exits, after every test.
    static XvfbServer server;
    // On failure, start leaves its reason in skip_reason_, which makes every SetUp skip.
    if (!server.start(skip_reason_)) return;
    // Checked only once DISPLAY points at the private server.
    if (!platform::LinuxWebViewBackend().available()) {
        skip_reason_ = "GTK or WebKitGTK 4.1 is not available";
    }
}

void XvfbFixture::SetUp() {
    if (!skip_reason_.empty()) GTEST_SKIP() << skip_reason_;
    host_display_ = XOpenDisplay(nullptr);
    ASSERT_NE(host_display_, nullptr);
    host_window_ = XCreateSimpleWindow(host_display_, DefaultRootWindow(host_display_), 0, 0, 640,
                                       480, 0, 0, 0);
    XMapWindow(host_display_, host_window_);
    XSync(host_display_, False);
}

void XvfbFixture::TearDown() {
    if (host_display_ == nullptr) return;
    XDestroyWindow(host_display_, host_window_);
    XCloseDisplay(host_display_);
    host_display_ = nullptr;
}

bool XvfbFixture::pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        // done is checked first, so a condition that already holds returns true at once.
        if (std::chrono::steady_clock::now() > deadline) return false;
        backend_.pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace nivora::test
