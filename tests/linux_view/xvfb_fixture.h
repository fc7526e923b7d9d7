// The base of the tests that need GTK on an X server: one private Xvfb for the whole test
// process (GTK keeps its display connection until the process ends, so the server must too), a
// plain Xlib window playing the host's window, and the host timer's pump. Skips, with the reason,
// where Xvfb or the GTK/WebKit libraries are missing.
#pragma once

#include "platform/linux/linux_web_view_backend.h"

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <string>

// Xlib after everything else: its macros (None, Bool, Status) clash with C++ names.
#include <X11/Xlib.h>

namespace nivora::test {

class XvfbFixture : public ::testing::Test {
  protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // Pumps GTK, as the host's timer would, until `done` or the time is up.
    bool pump_until(const std::function<bool()>& done,
                    std::chrono::milliseconds limit = std::chrono::seconds(10));
    void pump_for(std::chrono::milliseconds time) {
        pump_until([] { return false; }, time);
    }

    platform::LinuxWebViewBackend backend_;
    Display* host_display_ = nullptr; // the test's own connection, as a host would have
    Window host_window_ = 0;          // 640 x 480 at (0, 0), mapped

  private:
    static std::string skip_reason_;
};

} // namespace nivora::test
