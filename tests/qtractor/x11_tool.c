/*
 * The Qtractor suite's X11 helper, for what xdotool cannot do without a window manager.
 *
 *   x11_tool shot WINDOW OUT.png
 *       writes the window's contents (its embedded children included) as a PNG and prints
 *       "colours=<distinct colours> size=<w>x<h>"; a blank or half-drawn window has few colours.
 *   x11_tool close WINDOW
 *       asks the window to close the way a window manager's close button does
 *       (WM_DELETE_WINDOW), so the application runs its own close path.
 *
 * WINDOW is a decimal or 0x-prefixed X window id, as xdotool prints them.
 */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>

static void put_u32(unsigned char *p, uint32_t v) {
    p[0] = (unsigned char)(v >> 24);
    p[1] = (unsigned char)(v >> 16);
    p[2] = (unsigned char)(v >> 8);
    p[3] = (unsigned char)v;
}

static int write_chunk(FILE *f, const char *type, const unsigned char *data, uint32_t len) {
    unsigned char head[8];
    put_u32(head, len);
    memcpy(head + 4, type, 4);
    uLong crc = crc32(0L, (const Bytef *)type, 4);
    if (len > 0) crc = crc32(crc, data, len);
    unsigned char tail[4];
    put_u32(tail, (uint32_t)crc);
    return fwrite(head, 1, 8, f) == 8 && (len == 0 || fwrite(data, 1, len, f) == len) && fwrite(tail, 1, 4, f) == 4;
}

/* rgb: height rows of width * 3 bytes. */
static int write_png(const char *path, const unsigned char *rgb, int width, int height) {
    const size_t row = (size_t)width * 3 + 1; /* each row starts with its filter byte (none) */
    const size_t raw_len = row * (size_t)height;
    unsigned char *raw = malloc(raw_len);
    uLongf packed_len = compressBound(raw_len);
    unsigned char *packed = malloc(packed_len);
    int ok = raw != NULL && packed != NULL;
    if (ok) {
        for (int y = 0; y < height; ++y) {
            raw[row * (size_t)y] = 0;
            memcpy(raw + row * (size_t)y + 1, rgb + (size_t)width * 3 * (size_t)y, (size_t)width * 3);
        }
        ok = compress2(packed, &packed_len, raw, raw_len, 6) == Z_OK;
    }
    FILE *f = ok ? fopen(path, "wb") : NULL;
    if (f != NULL) {
        static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
        unsigned char ihdr[13];
        put_u32(ihdr, (uint32_t)width);
        put_u32(ihdr + 4, (uint32_t)height);
        ihdr[8] = 8;  /* bits per channel */
        ihdr[9] = 2;  /* RGB */
        ihdr[10] = 0; /* deflate */
        ihdr[11] = 0; /* adaptive filtering, every row "none" here */
        ihdr[12] = 0; /* not interlaced */
        ok = fwrite(signature, 1, 8, f) == 8 && write_chunk(f, "IHDR", ihdr, 13) &&
             write_chunk(f, "IDAT", packed, (uint32_t)packed_len) && write_chunk(f, "IEND", NULL, 0);
        ok = fclose(f) == 0 && ok;
    } else {
        ok = 0;
    }
    free(raw);
    free(packed);
    return ok;
}

/* Bit position of a mask's lowest set bit and its width, to read any TrueColor layout. */
static void mask_shape(unsigned long mask, int *shift, int *bits) {
    *shift = 0;
    *bits = 0;
    while (mask != 0 && !(mask & 1ul)) {
        mask >>= 1;
        ++*shift;
    }
    while (mask & 1ul) {
        mask >>= 1;
        ++*bits;
    }
}

static unsigned char channel(unsigned long pixel, int shift, int bits) {
    if (bits == 0) return 0;
    const unsigned long value = (pixel >> shift) & ((1ul << bits) - 1);
    return (unsigned char)(bits >= 8 ? value >> (bits - 8) : value * 255 / ((1ul << bits) - 1));
}

static int shot(Display *display, Window window, const char *path) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes)) return 2;
    XImage *image = XGetImage(display, window, 0, 0, (unsigned)attributes.width, (unsigned)attributes.height,
                              AllPlanes, ZPixmap);
    if (image == NULL) {
        fprintf(stderr, "XGetImage failed\n");
        return 2;
    }
    int rs, rb, gs, gb, bs, bb;
    mask_shape(image->red_mask, &rs, &rb);
    mask_shape(image->green_mask, &gs, &gb);
    mask_shape(image->blue_mask, &bs, &bb);
    const int width = image->width, height = image->height;
    unsigned char *rgb = malloc((size_t)width * (size_t)height * 3);
    unsigned char *seen = calloc((1u << 24) / 8, 1); /* one bit per 24-bit colour */
    if (rgb == NULL || seen == NULL) return 2;
    unsigned long colours = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            unsigned char *p = rgb + ((size_t)y * (size_t)width + (size_t)x) * 3;
            p[0] = channel(pixel, rs, rb);
            p[1] = channel(pixel, gs, gb);
            p[2] = channel(pixel, bs, bb);
            const uint32_t key = (uint32_t)p[0] << 16 | (uint32_t)p[1] << 8 | p[2];
            if (!(seen[key >> 3] & (1u << (key & 7)))) {
                seen[key >> 3] |= (unsigned char)(1u << (key & 7));
                ++colours;
            }
        }
    }
    XDestroyImage(image);
    const int ok = write_png(path, rgb, width, height);
    free(rgb);
    free(seen);
    if (!ok) {
        fprintf(stderr, "cannot write %s\n", path);
        return 2;
    }
    printf("colours=%lu size=%dx%d\n", colours, width, height);
    return 0;
}

static int close_window(Display *display, Window window) {
    XEvent event;
    memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long)XInternAtom(display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    if (!XSendEvent(display, window, False, NoEventMask, &event)) return 2;
    XSync(display, False);
    return 0;
}

int main(int argc, char **argv) {
    const int is_shot = argc == 4 && strcmp(argv[1], "shot") == 0;
    const int is_close = argc == 3 && strcmp(argv[1], "close") == 0;
    if (!is_shot && !is_close) {
        fprintf(stderr, "usage: x11_tool shot WINDOW OUT.png | x11_tool close WINDOW\n");
        return 2;
    }
    Display *display = XOpenDisplay(NULL);
    if (display == NULL) {
        fprintf(stderr, "cannot open the display\n");
        return 2;
    }
    const Window window = (Window)strtoul(argv[2], NULL, 0);
    const int result = is_shot ? shot(display, window, argv[3]) : close_window(display, window);
    XCloseDisplay(display);
    return result;
}
