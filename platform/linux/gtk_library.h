// Opens GLib, GTK 3, WebKitGTK (4.1, or 4.0 where only that is installed) and their companions with dlopen and resolves the functions
// of gtk_api.h. Nothing is opened until the first editor needs it, so the plug-in loads and runs
// without these libraries; once opened they stay for the life of the process (GTK and WebKit
// cannot be unloaded safely).
#pragma once

#include "framework/result.h"
#include "platform/linux/gtk_api.h"

#include <functional>
#include <string>

namespace nivora::platform {

// The two builds of WebKitGTK for GTK 3 that distributions carry. They differ only in the HTTP
// library underneath (libsoup 3 or 2.4), and the few libsoup calls the editor makes are the same
// in both. Never both in one process: libsoup 2 and 3 abort when they meet.
enum class WebKitSeries { v4_1, v4_0 };

// The file name (soname) each library is opened by, e.g. "libgtk-3.so.0".
std::string gtk_library_soname(gtk::GtkLibraryFile file, WebKitSeries series = WebKitSeries::v4_1);

// [main thread] Opens every library and resolves every function of NIVORA_GTK_FUNCTIONS.
// `soname` names the file for each library. Fails with a text naming the library or function
// that is missing.
Result<gtk::GtkApi>
open_gtk_api(const std::function<std::string(gtk::GtkLibraryFile)>& soname =
                 [](gtk::GtkLibraryFile file) { return gtk_library_soname(file); });

// [main thread] The process's one copy, opened by the first call; later calls return the same
// result, success or failure.
Result<const gtk::GtkApi*> shared_gtk_api();

} // namespace nivora::platform
