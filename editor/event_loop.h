// The editor program's main loop: GLib's default context, with the host's channel watched as
// one of its sources and a ~50 ms timer beside it. The loop never returns: the process ends
// when the channel does (closed, broken, or carrying something malformed).
#pragma once

#include "editor/editor_app.h"
#include "platform/linux/gtk_runtime.h"
#include "platform/posix/message_socket.h"

#include <string>
#include <vector>

namespace nivora::editor {

namespace gtk = platform::gtk;

class EventLoop {
  public:
    EventLoop(platform::GtkRuntime& runtime, platform::MessageSocket& channel);
    EventLoop(const EventLoop&) = delete;
    EventLoop& operator=(const EventLoop&) = delete;

    // Handles `first` (messages that came with the host's Hello), then runs until the channel
    // ends, and ends the process with it.
    [[noreturn]] void run(const std::vector<std::string>& first);

  private:
    // [GLib callbacks] User data is the EventLoop.
    static gtk::gboolean on_readable(gtk::gint fd, gtk::GIOCondition condition, gtk::gpointer self);
    static gtk::gboolean on_writable(gtk::gint fd, gtk::GIOCondition condition, gtk::gpointer self);
    static gtk::gboolean on_timer(gtk::gpointer self);
    static gtk::gboolean on_deferred(gtk::gpointer work);

    void send(std::string frame);
    void defer(std::function<void()> work);
    void handle(const std::vector<std::string>& bodies);
    void receive(gtk::GIOCondition condition);
    // Sends what the socket takes now; the rest waits for a writable channel.
    void flush();
    // While output waits, the channel's writability wakes the loop.
    void watch_output();
    [[noreturn]] void end(const char* why);

    const gtk::GtkApi& api_;
    platform::MessageSocket& channel_;
    EditorApp app_;
    gtk::guint write_watch_ = 0;
};

} // namespace nivora::editor
