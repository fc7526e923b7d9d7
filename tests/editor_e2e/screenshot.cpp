/*
 * Reads a window's current contents from the X server with XGetImage and converts each pixel to
 * 8-bit red, green and blue through the image's channel masks. It also counts the distinct raw
 * pixel values, then hands the bytes to write_png. If either X call fails, an error is returned
 * and no file is written. A failed write leaves taken false, with an error that names the path.
 */
#include "tests/editor_e2e/screenshot.h"

#include "tests/editor_e2e/png_writer.h"

#include <X11/Xutil.h>
#include <bit>
#include <set>
#include <vector>

namespace nivora::test {
namespace {

// Scales one masked channel to 0..255. For mask 0x1F0, shift is 4 and max is 31, so a channel
// value of 16 gives 16*255/31 = 131 and 31 gives 255. A zero mask yields 0.
unsigned channel(unsigned long pixel, unsigned long mask) {
    if (mask == 0) return 0;
    const int shift = std::countr_zero(mask);
    const unsigned long value = (pixel & mask) >> shift;
    const unsigned long max = mask >> shift;
    return static_cast<unsigned>(value * 255 / max);
}

} // namespace

ScreenshotInfo take_screenshot(Display* display, Window window, const std::filesystem::path& png) {
    ScreenshotInfo info;
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes)) {
        info.error = "the window has no attributes";
        return info;
    }
    // Covers the whole window from its own origin, with all planes, in ZPixmap format so that
    // XGetPixel returns packed pixel values.
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (image == nullptr) {
        info.error = "XGetImage failed";
        return info;
    }
    std::filesystem::create_directories(png.parent_path());
    std::vector<std::uint8_t> rgb;
    rgb.reserve(static_cast<std::size_t>(image->width) * image->height * 3);
    // Holds raw pixel values from before conversion, so two pixels count as one colour only when
    // the server holds the same value for both.
    std::set<unsigned long> colours;
    for (int y = 0; y < image->height; ++y) {
        for (int x = 0; x < image->width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            colours.insert(pixel);
            rgb.push_back(static_cast<std::uint8_t>(channel(pixel, image->red_mask)));
            rgb.push_back(static_cast<std::uint8_t>(channel(pixel, image->green_mask)));
            rgb.push_back(static_cast<std::uint8_t>(channel(pixel, image->blue_mask)));
        }
    }
    // The size is read before XDestroyImage frees the image.
    const auto width = static_cast<std::uint32_t>(image->width);
    const auto height = static_cast<std::uint32_t>(image->height);
    XDestroyImage(image);
    info.taken = write_png(png, width, height, rgb);
    if (!info.taken) info.error = "cannot write " + png.string();
    // Filled in even when the write failed.
    info.distinct_colours = colours.size();
    return info;
}

} // namespace nivora::test
