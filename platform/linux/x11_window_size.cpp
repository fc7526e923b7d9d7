/*
 * Reads a host window's width and height with XGetGeometry on the running GTK's display, never
 * starting GTK. The call runs inside GDK's error trap, so a destroyed or invalid id gives nullopt
 * instead of an X error.
 */
#include "platform/linux/x11_window_size.h"

#include "platform/linux/gtk_runtime.h"

namespace nivora::platform {

std::optional<X11WindowSize> x11_window_size(std::uintptr_t window) {
    GtkRuntime* runtime = GtkRuntime::running();
    // Zero is None in X, never a window, so it is refused without any X call.
    if (runtime == nullptr || window == 0) return std::nullopt;
    const gtk::GtkApi& api = runtime->api();
    gtk::Window root = 0;
    int x = 0, y = 0;
    unsigned int width = 0, height = 0, border = 0, depth = 0;
    api.gdk_x11_display_error_trap_push(runtime->display());
    const int ok = api.XGetGeometry(runtime->x_display(), static_cast<gtk::Window>(window), &root,
                                    &x, &y, &width, &height, &border, &depth);
    const int error = api.gdk_x11_display_error_trap_pop(runtime->display());
    if (ok == 0 || error != 0) return std::nullopt;
    return X11WindowSize{width, height};
}

} // namespace nivora::platform
