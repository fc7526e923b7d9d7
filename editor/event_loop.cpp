/*
 * Drives the editor process on GLib's default main context, which has four kinds of sources: a
 * watch on the channel for input and hang-ups, a write watch that exists only while output is
 * pending, a 50 ms timer, and zero-delay timeouts carrying deferred work. EditorApp's `send` and
 * `defer` lead back into this loop. Every callback wraps its work in a boundary catch that logs an
 * exception instead of letting it cross into GLib. Any channel failure or malformed message ends
 * the whole process group through `end`.
 */
#include "editor/event_loop.h"

#include "editor/process_group.h"
#include "framework/boundary.h"
#include "framework/log/logger.h"

#include <memory>

namespace nivora::editor {
namespace {

constexpr std::string_view log_target = "vesk_plugin::editor";
// How often the host window's size is read (and output retried) without other events.
constexpr gtk::guint timer_interval_ms = 50;

// The failure bits are watched along with G_IO_IN so that a host closing its end also wakes
// `receive`.
constexpr auto channel_events =
    static_cast<gtk::GIOCondition>(gtk::G_IO_IN | gtk::G_IO_HUP | gtk::G_IO_ERR | gtk::G_IO_NVAL);
constexpr unsigned channel_failures = gtk::G_IO_HUP | gtk::G_IO_ERR | gtk::G_IO_NVAL;

void log_panic(const char* where) {
    log::write(log::Level::Error, log_target, std::string(where) + " panicked");
}

} // namespace

// `api_` and `channel_` are declared before `app_`, so they are already set when `app_` is built
// with callbacks into this loop.
EventLoop::EventLoop(platform::GtkRuntime& runtime, platform::MessageSocket& channel)
    : api_(runtime.api()), channel_(channel),
      app_(runtime, {[this](std::string frame) { send(std::move(frame)); },
                     [this](std::function<void()> work) { defer(std::move(work)); }}) {}

// Both sources are added before `first` is handled, and the replies it queues are flushed straight
// away. Each iteration blocks until some source is ready, then delivers input events and flushes
// whatever the handlers queued.
void EventLoop::run(const std::vector<std::string>& first) {
    api_.g_unix_fd_add(channel_.fd(), channel_events, &on_readable, this);
    api_.g_timeout_add(timer_interval_ms, &on_timer, this);
    handle(first);
    flush();
    for (;;) {
        api_.g_main_context_iteration(nullptr, 1);
        app_.deliver_input_events();
        flush();
    }
}

// `end` is declared noreturn, so the call to `end_process_group` is expected not to come back.
void EventLoop::end(const char* why) {
    log::write(log::Level::Debug, log_target, std::string("editor process ending: ") + why);
    end_process_group(0);
}

void EventLoop::send(std::string frame) {
    // Never ends the process from here: a send may come from inside a WebKit or GTK handler.
    // The loop sees a broken channel at its next turn.
    channel_.send(std::move(frame));
    watch_output();
}

// Bytes the socket does not take now stay pending, and `watch_output` arranges for them to be
// written later.
void EventLoop::flush() {
    if (!channel_.flush()) end("the channel broke while writing");
    watch_output();
}

// A nonzero `write_watch_` means a write watch is already registered, which prevents a second one;
// `on_writable` resets it to zero when it finishes.
void EventLoop::watch_output() {
    if (channel_.open() && channel_.pending_bytes() > 0 && write_watch_ == 0) {
        write_watch_ = api_.g_unix_fd_add(channel_.fd(), gtk::G_IO_OUT, &on_writable, this);
    }
}

// The work goes on the heap because GLib only carries a pointer; `on_deferred` takes ownership. A
// zero timeout runs it on a later iteration, outside the handler that called `defer`.
void EventLoop::defer(std::function<void()> work) {
    auto* owned = new std::function<void()>(std::move(work));
    api_.g_timeout_add(0, &on_deferred, owned);
}

// The first malformed body ends the process, so any bodies after it are never handled.
void EventLoop::handle(const std::vector<std::string>& bodies) {
    for (const std::string& body : bodies) {
        if (!app_.handle(body)) end("a malformed message arrived");
    }
}

// Because `end` does not return, bodies read in the same call that reports the channel closed are
// never handled.
void EventLoop::receive(gtk::GIOCondition condition) {
    // The host's end is closed or failed: whatever it sent last no longer matters.
    if ((condition & channel_failures) != 0) end("the host closed the channel");
    std::vector<std::string> bodies;
    const bool open = channel_.receive(bodies);
    if (!open) end("the host closed the channel");
    handle(bodies);
    flush();
}

gtk::gboolean EventLoop::on_readable(gtk::gint, gtk::GIOCondition condition, gtk::gpointer self) {
    auto* loop = static_cast<EventLoop*>(self);
    catch_at_boundary_void([&] { loop->receive(condition); },
                           [] { log_panic("editor channel handler"); });
    return gtk::g_source_again;
}

// The watch stays while bytes remain pending. Returning done, after a throw as well, clears
// `write_watch_` so that `watch_output` can register a fresh watch.
gtk::gboolean EventLoop::on_writable(gtk::gint, gtk::GIOCondition, gtk::gpointer self) {
    auto* loop = static_cast<EventLoop*>(self);
    return catch_at_boundary<gtk::gboolean>(
        gtk::g_source_done,
        [&] {
            if (!loop->channel_.flush()) loop->end("the channel broke while writing");
            if (loop->channel_.pending_bytes() > 0) return gtk::g_source_again;
            loop->write_watch_ = 0;
            return gtk::g_source_done;
        },
        [&] {
            log_panic("editor channel writer");
            loop->write_watch_ = 0;
        });
}

gtk::gboolean EventLoop::on_timer(gtk::gpointer self) {
    auto* loop = static_cast<EventLoop*>(self);
    // Also runs inside nested loops (the save dialog's), where the main loop's own turn does not
    // come until the dialog closes.
    catch_at_boundary_void(
        [&] {
            loop->app_.deliver_input_events();
            loop->app_.check_parent_size();
            loop->flush();
        },
        [] { log_panic("editor timer"); });
    return gtk::g_source_again;
}

// The unique_ptr frees the function even when it throws, and returning done makes each piece of
// deferred work run exactly once.
gtk::gboolean EventLoop::on_deferred(gtk::gpointer work) {
    std::unique_ptr<std::function<void()>> owned(static_cast<std::function<void()>*>(work));
    catch_at_boundary_void([&] { (*owned)(); }, [] { log_panic("editor deferred work"); });
    return gtk::g_source_done;
}

} // namespace nivora::editor
