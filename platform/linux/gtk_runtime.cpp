#include "platform/linux/gtk_runtime.h"

#include "framework/log/logger.h"
#include "platform/linux/gtk_library.h"

#include <cstdlib>
#include <string>

namespace nivora::platform {

namespace {

constexpr std::string_view log_target = "vesk_plugin::platform::linux";

// Enough for a burst of WebKit IPC in one timer tick without starving the host's own work.
constexpr int max_iterations_per_pump = 200;

} // namespace

GtkRuntime::GtkRuntime(const gtk::GtkApi& api, gtk::GdkDisplay* display)
    : api_(api), display_(display), x_display_(api.gdk_x11_display_get_xdisplay(display)) {}

namespace {
GtkRuntime* started_runtime = nullptr;
} // namespace

GtkRuntime* GtkRuntime::running() {
    return started_runtime;
}

Result<GtkRuntime*> GtkRuntime::start() {
    if (started_runtime != nullptr) return started_runtime;

    // Checked before any library is opened, so headless hosts never load GTK at all.
    const char* display_name = std::getenv("DISPLAY");
    if (display_name == nullptr || *display_name == '\0') {
        return Result<GtkRuntime*>::failure("No X11 display: DISPLAY is not set");
    }
    auto api = shared_gtk_api();
    if (!api) return Result<GtkRuntime*>::failure(api.error());
    const gtk::GtkApi& calls = *api.value();

    // The editor embeds into an X11 window, so GDK must not pick Wayland; and the host's locale
    // stays as the host set it.
    static bool prepared = false;
    if (!prepared) {
        calls.gdk_set_allowed_backends("x11");
        calls.gtk_disable_setlocale();
        prepared = true;
    }
    if (!calls.gtk_init_check(nullptr, nullptr)) {
        return Result<GtkRuntime*>::failure(std::string("GTK could not open the X11 display ") +
                                            display_name);
    }
    gtk::GdkDisplay* display = calls.gdk_display_get_default();
    if (display == nullptr) {
        return Result<GtkRuntime*>::failure(std::string("GTK has no display for ") + display_name);
    }
    // Lives as long as the process: GTK cannot be shut down.
    started_runtime = new GtkRuntime(calls, display);
    log::write(log::Level::Debug, log_target,
               std::string("GTK started on display ") + display_name);
    return started_runtime;
}

void GtkRuntime::pump() {
    if (api_.g_main_depth() != 0) return;
    for (int i = 0; i < max_iterations_per_pump; ++i) {
        if (!api_.g_main_context_iteration(nullptr, 0)) break;
    }
}

} // namespace nivora::platform
