// A picture of an X11 window as the X server holds it, for people to look at and for the test
// to see that something was drawn.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include <X11/Xlib.h>

namespace nivora::test {

struct ScreenshotInfo {
    bool taken = false;
    std::string error;
    std::size_t distinct_colours = 0; // a blank window has one
};

// Writes the window as a PNG to `png`.
ScreenshotInfo take_screenshot(Display* display, Window window, const std::filesystem::path& png);

} // namespace nivora::test
