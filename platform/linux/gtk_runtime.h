// GTK as one process-wide runtime: the libraries opened, GTK initialised on an X11 display, and
// the GLib main context driven from the host's timer instead of a main loop of our own.
#pragma once

#include "framework/result.h"
#include "platform/linux/gtk_api.h"

namespace nivora::platform {

class GtkRuntime {
  public:
    // [main thread] The running runtime, started by the first successful call. Fails without an
    // X11 display (DISPLAY unset, or no server answers) or without the libraries; a failure is
    // tried again on the next call, since a display may appear later. The thread of the first
    // successful call is GTK's thread from then on.
    static Result<GtkRuntime*> start();
    // [main thread] The runtime if one was started, else null; never starts one.
    static GtkRuntime* running();

    const gtk::GtkApi& api() const { return api_; }
    gtk::GdkDisplay* display() const { return display_; }
    gtk::Display* x_display() const { return x_display_; }

    // [main thread] Runs what is pending in the default GLib main context, without blocking.
    // Does nothing inside a GLib dispatch (a host's own loop or one of our callbacks), where
    // iterating again would re-enter it.
    void pump();

  private:
    GtkRuntime(const gtk::GtkApi& api, gtk::GdkDisplay* display);

    const gtk::GtkApi& api_;
    gtk::GdkDisplay* display_;
    gtk::Display* x_display_;
};

} // namespace nivora::platform
