// Opens GLib, GTK 3, WebKitGTK 4.1 and their companions with dlopen and resolves the functions
// of gtk_api.h. Nothing is opened until the first editor needs it, so the plug-in loads and runs
// without these libraries; once opened they stay for the life of the process (GTK and WebKit
// cannot be unloaded safely).
#pragma once

#include "framework/result.h"
#include "platform/linux/gtk_api.h"

#include <functional>
#include <string>

namespace nivora::platform {

// The file name (soname) each library is opened by, e.g. "libgtk-3.so.0".
std::string gtk_library_soname(gtk::GtkLibraryFile file);

// [main thread] Opens every library and resolves every function of NIVORA_GTK_FUNCTIONS.
// `soname` names the file for each library. Fails with a text naming the library or function
// that is missing.
Result<gtk::GtkApi>
open_gtk_api(const std::function<std::string(gtk::GtkLibraryFile)>& soname = gtk_library_soname);

// [main thread] The process's one copy, opened by the first call; later calls return the same
// result, success or failure.
Result<const gtk::GtkApi*> shared_gtk_api();

} // namespace nivora::platform
