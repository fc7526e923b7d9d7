// Input services on X11, over GDK's own display connection (so they work while an editor has
// started GTK). The cursor lock reads XInput2 raw motion, which keeps coming however far the
// device moves while the pointer itself is held where the drag began; GDK's event filter brings
// the X events in during the host-timer pump.
#pragma once

#include "platform/input/cursor_lock_tracker.h"
#include "platform/input/input_services.h"
#include "platform/linux/gtk_runtime.h"

#include <functional>
#include <vector>

namespace nivora::platform {

class X11Input final : public InputServices {
  public:
    X11Input() = default;
    // [main thread] Ends a lock still in force.
    ~X11Input() override;
    X11Input(const X11Input&) = delete;
    X11Input& operator=(const X11Input&) = delete;

    // [main thread] All of these.
    Result<ScreenPoint> pointer_position() override;
    Result<Unit> move_pointer(ScreenPoint position) override;
    Result<ScreenPoint> window_origin(std::uintptr_t window) override;
    Result<Unit> start_cursor_lock(std::uintptr_t editor_window,
                                   std::function<void()> on_event) override;
    void set_pointer_hidden(bool hidden) override;
    void stop_cursor_lock() override;
    bool cursor_lock_active() const override { return tracker_.active(); }
    std::vector<CursorLockEvent> take_cursor_lock_events() override;
    std::uintptr_t key_target(std::uintptr_t parent_window, std::uintptr_t editor_window) override;
    Result<Unit> post_key(std::uintptr_t target, const ForwardedKey& key) override;

  private:
    Result<GtkRuntime*> runtime();
    gtk::Window root() const;
    LockModifiers modifiers_now();
    Result<Unit> select_raw_events(bool on);
    // The window the window manager treats as the application window holding `window` (the one
    // with WM_STATE), or without a window manager the ancestor just below the root.
    gtk::Window top_level_of(gtk::Window window);
    bool is_same_or_inside(gtk::Window window, gtk::Window ancestor);
    gtk::Window parent_of(gtk::Window window);

    // [main thread, GDK's event dispatch] Every X event GDK reads, before GDK handles it.
    static gtk::GdkFilterReturn on_x_event(gtk::GdkXEvent* xevent, gtk::GdkEvent* event,
                                           gtk::gpointer self);
    void handle_lock_event(const gtk::XEvent& event);
    void queue(const std::optional<CursorLockEvent>& event);

    GtkRuntime* runtime_ = nullptr;
    int xi_opcode_ = -1;
    CursorLockTracker tracker_;
    gtk::Window editor_ = 0;
    ScreenPoint saved_position_;
    bool hidden_ = false;
    bool filtering_ = false;
    bool raw_selected_ = false;
    // Raw motion comes in fractions of a pixel; whole pixels are reported, the rest carried.
    double carried_dx_ = 0.0;
    double carried_dy_ = 0.0;
    std::function<void()> on_event_;
    std::vector<CursorLockEvent> events_;
};

} // namespace nivora::platform
