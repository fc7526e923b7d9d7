/*
 * Maps each library enumerator to a file name for the chosen WebKitGTK series, opens every library
 * with dlopen, and resolves the functions listed by NIVORA_GTK_FUNCTIONS into one GtkApi table.
 * open_gtk_api stops at the first library that fails to open, and its resolver keeps only the
 * first missing function. shared_gtk_api picks the series from what is installed, opens everything
 * once into a function-local static, and hands every later caller a pointer to that table or the
 * same failure.
 */
#include "platform/linux/gtk_library.h"

#include "framework/log/logger.h"
#include "platform/linux/linux_web_view_libraries.h"

#include <array>
#include <dlfcn.h>

namespace nivora::platform {

namespace {

constexpr std::string_view log_target = "vesk_plugin::platform::linux";

// In the enumeration's order: a file's index is its enumerator's value.
constexpr std::array all_files = {
    gtk::GtkLibraryFile::glib, gtk::GtkLibraryFile::gobject, gtk::GtkLibraryFile::gio,
    gtk::GtkLibraryFile::x11,  gtk::GtkLibraryFile::xi,      gtk::GtkLibraryFile::xfixes,
    gtk::GtkLibraryFile::gdk,  gtk::GtkLibraryFile::gtk,     gtk::GtkLibraryFile::soup,
    gtk::GtkLibraryFile::jsc,  gtk::GtkLibraryFile::webkit,
};

// dlerror clears the error it reports and returns null when none is pending, hence the fallback
// text.
std::string last_dl_error() {
    const char* text = dlerror();
    return text != nullptr ? text : "unknown error";
}

} // namespace

// Only soup, jsc and webkit depend on the series: for example, webkit with v4_0 gives
// "libwebkit2gtk-4.0.so.37", and with v4_1 gives "libwebkit2gtk-4.1.so.0".
std::string gtk_library_soname(gtk::GtkLibraryFile file, WebKitSeries series) {
    const bool v4_0 = series == WebKitSeries::v4_0;
    switch (file) {
    case gtk::GtkLibraryFile::glib:
        return "libglib-2.0.so.0";
    case gtk::GtkLibraryFile::gobject:
        return "libgobject-2.0.so.0";
    case gtk::GtkLibraryFile::gio:
        return "libgio-2.0.so.0";
    case gtk::GtkLibraryFile::x11:
        return "libX11.so.6";
    case gtk::GtkLibraryFile::xi:
        return "libXi.so.6";
    case gtk::GtkLibraryFile::xfixes:
        return "libXfixes.so.3";
    case gtk::GtkLibraryFile::gdk:
        return "libgdk-3.so.0";
    case gtk::GtkLibraryFile::gtk:
        return "libgtk-3.so.0";
    case gtk::GtkLibraryFile::soup:
        return v4_0 ? "libsoup-2.4.so.1" : "libsoup-3.0.so.0";
    case gtk::GtkLibraryFile::jsc:
        return v4_0 ? "libjavascriptcoregtk-4.0.so.18" : "libjavascriptcoregtk-4.1.so.0";
    case gtk::GtkLibraryFile::webkit:
        return v4_0 ? "libwebkit2gtk-4.0.so.37" : "libwebkit2gtk-4.1.so.0";
    }
    // Reached only for a value outside the enumerators, giving an empty name.
    return {};
}

Result<gtk::GtkApi> open_gtk_api(const std::function<std::string(gtk::GtkLibraryFile)>& soname) {
    // Slot i holds the library of all_files[i], whose index equals its enumerator's value, so
    // resolve can find a handle by casting the enumerator.
    std::array<void*, all_files.size()> handles{};
    std::array<std::string, all_files.size()> names;
    for (std::size_t i = 0; i < all_files.size(); ++i) {
        names[i] = soname(all_files[i]);
        // Never closed: GTK and WebKit register types and threads that outlive any unload.
        handles[i] = dlopen(names[i].c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        // Libraries opened before the failing one stay loaded.
        if (handles[i] == nullptr) {
            return Result<gtk::GtkApi>::failure("Could not load " + names[i] + ": " +
                                                last_dl_error());
        }
    }

    gtk::GtkApi api;
    std::string missing;
    auto resolve = [&](gtk::GtkLibraryFile file, const char* name, auto& pointer) {
        // After the first miss every later lookup is skipped, so the error names only the first
        // missing function.
        if (!missing.empty()) return;
        const auto index = static_cast<std::size_t>(file);
        // Clears any stale error so it cannot be mistaken for one from this lookup.
        dlerror();
        void* symbol = dlsym(handles[index], name);
        if (symbol == nullptr) {
            missing = std::string("Missing function ") + name + " in " + names[index];
            return;
        }
        // The target type is deduced from the member itself, so each pointer gets its own function
        // type.
        pointer = reinterpret_cast<std::remove_reference_t<decltype(pointer)>>(symbol);
    };
// Each table entry becomes one resolve call; its result and parameter list are not used here.
#define NIVORA_GTK_RESOLVE(library, result, name, parameters)                                      \
    resolve(gtk::GtkLibraryFile::library, #name, api.name);
    NIVORA_GTK_FUNCTIONS(NIVORA_GTK_RESOLVE)
#undef NIVORA_GTK_RESOLVE
    if (!missing.empty()) return Result<gtk::GtkApi>::failure(missing);
    return api;
}

Result<const gtk::GtkApi*> shared_gtk_api() {
    // Runs once, on the first call, and the result is kept for the life of the process whether it
    // succeeded or failed.
    static const Result<gtk::GtkApi> opened = [] {
        // Chosen before anything is opened: a half-opened 4.1 followed by 4.0 would bring both
        // libsoups into the process.
        const auto series = installed_webkit_series(system_library_search());
        auto result = open_gtk_api([series](gtk::GtkLibraryFile file) {
            // With no series detected the 4.1 names are tried, and the failure then names the
            // first library that could not be opened.
            return gtk_library_soname(file, series.value_or(WebKitSeries::v4_1));
        });
        if (result) {
            // An undetected series compares unequal to v4_0, so it is logged as 4.1.
            log::write(log::Level::Info, log_target,
                       series == WebKitSeries::v4_0 ? "editor libraries: WebKitGTK 4.0 (libsoup 2)"
                                                    : "editor libraries: WebKitGTK 4.1 (libsoup 3)");
        } else {
            log::write(log::Level::Info, log_target,
                       "editor libraries unavailable: " + result.error());
        }
        return result;
    }();
    if (!opened) return Result<const gtk::GtkApi*>::failure(opened.error());
    // Points into the static, so it stays valid for the process.
    return &opened.value();
}

} // namespace nivora::platform
