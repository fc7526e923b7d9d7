/*
 * Implements the input services over X11 through the GTK runtime's display connection, starting
 * that runtime on first use. A cursor lock selects XInput2 raw button-release and motion events on
 * the root window and installs a GDK event filter; the tracker turns matching events into lock
 * events, which are queued and announced through on_event, while each reported motion warps the
 * pointer back to where the lock began. stop_cursor_lock undoes those steps and restores the
 * pointer. Key forwarding picks a target by walking the window tree and sends synthetic key
 * events, with X calls that can hit vanished windows run inside GDK error traps.
 */
#include "platform/linux/x11_input.h"

#include "framework/boundary.h"
#include "framework/log/logger.h"
#include "platform/input/x11_keycode.h"

#include <array>
#include <cmath>
#include <utility>

namespace nivora::platform {

namespace {

constexpr std::string_view log_target = "vesk_plugin::platform::linux";

// Ancestor walks stop here even on a broken tree.
constexpr int max_window_depth = 64;

} // namespace

// Stopping here removes the filter, whose user data is this object, before the object is gone; an
// exception is logged rather than let out of the destructor.
X11Input::~X11Input() {
    catch_at_boundary_void(
        [&] { stop_cursor_lock(); },
        [] { log::write(log::Level::Error, log_target, "input services teardown panicked"); });
}

// GTK is started at most once per object and the pointer kept; a failed start leaves runtime_
// null, so the next call tries again.
Result<GtkRuntime*> X11Input::runtime() {
    if (runtime_ != nullptr) return runtime_;
    auto started = GtkRuntime::start();
    if (!started) return started;
    runtime_ = started.value();
    return runtime_;
}

// Requires runtime_ to be set; every caller goes through runtime() first or checks it.
gtk::Window X11Input::root() const {
    return runtime_->api().XDefaultRootWindow(runtime_->x_display());
}

Result<ScreenPoint> X11Input::pointer_position() {
    auto running = runtime();
    if (!running) return Result<ScreenPoint>::failure(running.error());
    const gtk::GtkApi& api = runtime_->api();
    gtk::Window root_return = 0, child = 0;
    int root_x = 0, root_y = 0, window_x = 0, window_y = 0;
    unsigned int mask = 0;
    // A false result means the pointer is on a different screen from root, so root_x and root_y
    // are not used.
    if (!api.XQueryPointer(runtime_->x_display(), root(), &root_return, &child, &root_x, &root_y,
                           &window_x, &window_y, &mask)) {
        return Result<ScreenPoint>::failure("the pointer is on another screen");
    }
    return ScreenPoint{root_x, root_y};
}

Result<Unit> X11Input::move_pointer(ScreenPoint position) {
    auto running = runtime();
    if (!running) return Result<Unit>::failure(running.error());
    const gtk::GtkApi& api = runtime_->api();
    // With no source window and zero sizes the warp goes to absolute root coordinates; the flush
    // sends it now rather than with the next request.
    api.XWarpPointer(runtime_->x_display(), 0, root(), 0, 0, 0, 0, position.x, position.y);
    api.XFlush(runtime_->x_display());
    return Unit{};
}

Result<ScreenPoint> X11Input::window_origin(std::uintptr_t window) {
    auto running = runtime();
    if (!running) return Result<ScreenPoint>::failure(running.error());
    const gtk::GtkApi& api = runtime_->api();
    int x = 0, y = 0;
    gtk::Window child = 0;
    // The window may be gone; that must fail here, not end the process.
    api.gdk_x11_display_error_trap_push(runtime_->display());
    // Translating the window's (0,0) into root coordinates gives its top-left corner on the
    // screen.
    const int same_screen =
        api.XTranslateCoordinates(runtime_->x_display(), window, root(), 0, 0, &x, &y, &child);
    const int error = api.gdk_x11_display_error_trap_pop(runtime_->display());
    if (error != 0 || !same_screen) {
        return Result<ScreenPoint>::failure("no screen position for X11 window " +
                                            std::to_string(window));
    }
    return ScreenPoint{x, y};
}

// The query's result is ignored: if it fails the mask stays 0, meaning neither Shift nor Alt
// (Mod1) is held.
LockModifiers X11Input::modifiers_now() {
    const gtk::GtkApi& api = runtime_->api();
    gtk::Window root_return = 0, child = 0;
    int root_x = 0, root_y = 0, window_x = 0, window_y = 0;
    unsigned int mask = 0;
    api.XQueryPointer(runtime_->x_display(), root(), &root_return, &child, &root_x, &root_y,
                      &window_x, &window_y, &mask);
    return {(mask & gtk::x_shift_mask) != 0, (mask & gtk::x_mod1_mask) != 0};
}

Result<Unit> X11Input::select_raw_events(bool on) {
    const gtk::GtkApi& api = runtime_->api();
    // Bits XI_RawButtonRelease (16) and XI_RawMotion (17): three bytes hold them.
    std::array<unsigned char, 3> bits{};
    if (on) {
        // Event n sets bit n%8 of byte n/8, so 17 sets bit 1 of byte 2; with on false every bit
        // stays clear, which deselects both events.
        bits[gtk::xi_raw_button_release / 8] |= 1u << (gtk::xi_raw_button_release % 8);
        bits[gtk::xi_raw_motion / 8] |= 1u << (gtk::xi_raw_motion % 8);
    }
    // Selected on the root for all master devices, so motion anywhere on the screen is reported.
    gtk::XIEventMask mask{gtk::xi_all_master_devices, static_cast<int>(bits.size()), bits.data()};
    api.gdk_x11_display_error_trap_push(runtime_->display());
    api.XISelectEvents(runtime_->x_display(), root(), &mask, 1);
    const int error = api.gdk_x11_display_error_trap_pop(runtime_->display());
    if (error != 0) {
        return Result<Unit>::failure("XInput2 raw events refused (X error " +
                                     std::to_string(error) + ")");
    }
    // Updated only on success, so stop_cursor_lock deselects only what was selected.
    raw_selected_ = on;
    return Unit{};
}

Result<Unit> X11Input::start_cursor_lock(std::uintptr_t editor_window,
                                         std::function<void()> on_event) {
    // A lock already in force is reported as success; its callback, window and saved position are
    // not replaced.
    if (tracker_.active()) return Unit{};
    auto running = runtime();
    if (!running) return Result<Unit>::failure(running.error());
    const gtk::GtkApi& api = runtime_->api();
    // The XInput major opcode is looked up once and kept; the filter uses it to recognise XInput
    // generic events.
    if (xi_opcode_ < 0) {
        int first_event = 0, first_error = 0;
        if (!api.XQueryExtension(runtime_->x_display(), "XInputExtension", &xi_opcode_,
                                 &first_event, &first_error)) {
            // Set back to -1 so the next lock asks the server again.
            xi_opcode_ = -1;
            return Result<Unit>::failure("the X server has no XInput extension");
        }
    }
    // Read before anything is selected, so failing here leaves nothing to undo.
    auto position = pointer_position();
    if (!position) return Result<Unit>::failure(position.error());

    // No pointer grab of our own: the drag's button press already gave GTK an implicit grab,
    // and releasing a grab of ours mid-drag would take the button release away from the page.
    auto selected = select_raw_events(true);
    if (!selected) return selected;
    // A null window makes the filter see events for every window, the root included.
    api.gdk_window_add_filter(nullptr, &on_x_event, this);
    filtering_ = true;

    // State is set only after every step that can fail; resetting the carried fractions keeps a
    // previous lock's remainder out of this one.
    saved_position_ = position.value();
    editor_ = editor_window;
    carried_dx_ = carried_dy_ = 0.0;
    on_event_ = std::move(on_event);
    tracker_.start();
    return Unit{};
}

void X11Input::set_pointer_hidden(bool hidden) {
    // Same value or no runtime does nothing, so XFixes hide and show calls stay paired through
    // hidden_.
    if (hidden == hidden_ || runtime_ == nullptr) return;
    const gtk::GtkApi& api = runtime_->api();
    if (hidden) {
        api.XFixesHideCursor(runtime_->x_display(), root());
    } else {
        api.XFixesShowCursor(runtime_->x_display(), root());
    }
    api.XFlush(runtime_->x_display());
    hidden_ = hidden;
}

void X11Input::stop_cursor_lock() {
    // Without a runtime nothing was ever started, so there is nothing to undo.
    if (runtime_ == nullptr) return;
    const gtk::GtkApi& api = runtime_->api();
    // Read before the tracker stops, so the pointer is warped back only when a lock was really in
    // force.
    const bool was_active = tracker_.active();
    tracker_.stop();
    if (filtering_) {
        api.gdk_window_remove_filter(nullptr, &on_x_event, this);
        filtering_ = false;
    }
    if (raw_selected_) {
        // A failed deselect is logged and teardown goes on, since the pointer must still be
        // restored and shown.
        if (auto unselected = select_raw_events(false); !unselected) {
            log::write(log::Level::Error, log_target,
                       "Error stopping cursor lock: " + unselected.error());
        }
    }
    if (was_active) move_pointer(saved_position_);
    set_pointer_hidden(false);
    // Dropping the callback releases whatever it captured once the lock ends.
    on_event_ = nullptr;
}

std::vector<CursorLockEvent> X11Input::take_cursor_lock_events() {
    return std::exchange(events_, {});
}

gtk::GdkFilterReturn X11Input::on_x_event(gtk::GdkXEvent* xevent, gtk::GdkEvent*,
                                          gtk::gpointer self) {
    catch_at_boundary_void(
        [&] {
            static_cast<X11Input*>(self)->handle_lock_event(*static_cast<gtk::XEvent*>(xevent));
        },
        [] { log::write(log::Level::Error, log_target, "cursor lock event filter panicked"); });
    // Only watching: GDK and the page still get every event.
    return gtk::GDK_FILTER_CONTINUE;
}

namespace {

// Focus leaving the editor for another window counts; focus moving inside it, or only because
// of a grab, does not.
bool focus_really_left(int mode, int detail) {
    // Focus moving to a child of the editor (inferior) or changing only because a grab began or
    // ended keeps the lock.
    return mode != gtk::x_notify_grab && mode != gtk::x_notify_ungrab &&
           mode != gtk::xi_notify_passive_grab && mode != gtk::xi_notify_passive_ungrab &&
           detail != gtk::x_notify_inferior && detail != gtk::x_notify_pointer;
}

} // namespace

void X11Input::handle_lock_event(const gtk::XEvent& event) {
    // Nothing is done unless a lock is in force.
    if (!tracker_.active()) return;
    // GDK takes focus changes through XInput2; the core event is there when it does not.
    if (event.type == gtk::x_focus_out) {
        const gtk::XFocusChangeEvent& focus = event.xfocus;
        if (focus.window == editor_ && focus_really_left(focus.mode, focus.detail)) {
            queue(tracker_.focus_lost(modifiers_now()));
        }
        return;
    }
    // Other extensions also deliver generic events, so the opcode must match; data is null when
    // GDK has not fetched the cookie.
    if (event.type != gtk::x_generic_event || event.xcookie.extension != xi_opcode_ ||
        event.xcookie.data == nullptr) {
        return;
    }
    if (event.xcookie.evtype == gtk::xi_focus_out) {
        const auto& focus = *static_cast<const gtk::XIEnterEvent*>(event.xcookie.data);
        if (focus.event == editor_ && focus_really_left(focus.mode, focus.detail)) {
            queue(tracker_.focus_lost(modifiers_now()));
        }
        return;
    }
    const auto& raw = *static_cast<const gtk::XIRawEvent*>(event.xcookie.data);
    if (raw.evtype == gtk::xi_raw_button_release) {
        // Only a release of button 1 is passed to the tracker; other buttons are ignored.
        if (raw.detail == 1) queue(tracker_.button_released(modifiers_now()));
        return;
    }
    if (raw.evtype != gtk::xi_raw_motion) return;

    // The values list holds one entry per set bit of the mask; axes 0 and 1 are x and y.
    double dx = 0.0, dy = 0.0;
    int value = 0;
    // Mask 0b10 (only y) puts raw_values[0] into dy; mask 0b11 puts [0] into dx and [1] into dy.
    for (int axis = 0; axis < raw.valuators.mask_len * 8 && axis < 2; ++axis) {
        if ((raw.valuators.mask[axis / 8] & (1u << (axis % 8))) == 0) continue;
        (axis == 0 ? dx : dy) = raw.raw_values[value++];
    }
    carried_dx_ += dx;
    carried_dy_ += dy;
    // trunc rounds toward zero, so the carry keeps its sign: 2.7 reports 2 and carries 0.7, -1.4
    // reports -1 and carries -0.4.
    const double whole_dx = std::trunc(carried_dx_);
    const double whole_dy = std::trunc(carried_dy_);
    carried_dx_ -= whole_dx;
    carried_dy_ -= whole_dy;
    const auto move = tracker_.relative_motion(
        static_cast<std::int32_t>(whole_dx), static_cast<std::int32_t>(whole_dy), modifiers_now());
    // With no event from the tracker, the pointer is neither warped nor anything queued.
    if (move) {
        // Held where the drag began: the device's movement is all the editor needs.
        move_pointer(saved_position_);
        queue(move);
    }
}

void X11Input::queue(const std::optional<CursorLockEvent>& event) {
    // The callback runs after the push, so it sees the new event when it takes the queue.
    if (!event) return;
    events_.push_back(*event);
    if (on_event_) on_event_();
}

gtk::Window X11Input::parent_of(gtk::Window window) {
    const gtk::GtkApi& api = runtime_->api();
    gtk::Window root_return = 0, parent = 0;
    gtk::Window* children = nullptr;
    unsigned int count = 0;
    // A failed query returns 0, which ends the callers' walks; the child list is freed since only
    // the parent is used.
    if (!api.XQueryTree(runtime_->x_display(), window, &root_return, &parent, &children, &count)) {
        return 0;
    }
    if (children != nullptr) api.XFree(children);
    return parent;
}

gtk::Window X11Input::top_level_of(gtk::Window window) {
    const gtk::GtkApi& api = runtime_->api();
    // The last argument only looks the atom up: 0 means no client has created WM_STATE, and the
    // walk just climbs to below the root.
    const gtk::Atom wm_state = api.XInternAtom(runtime_->x_display(), "WM_STATE", 1);
    const gtk::Window screen_root = root();
    gtk::Window below_root = window;
    for (int depth = 0; window != 0 && window != screen_root && depth < max_window_depth; ++depth) {
        if (wm_state != 0) {
            gtk::Atom type = 0;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* data = nullptr;
            // A zero-length read still reports the property's type; type 0 (None) means the window
            // has no WM_STATE.
            api.XGetWindowProperty(runtime_->x_display(), window, wm_state, 0, 0, 0, 0, &type,
                                   &format, &items, &after, &data);
            if (data != nullptr) api.XFree(data);
            if (type != 0) return window;
        }
        below_root = window;
        window = parent_of(window);
    }
    // Reached at the root, at 0 or at the depth limit; a window that is the root from the start is
    // returned unchanged.
    return below_root;
}

bool X11Input::is_same_or_inside(gtk::Window window, gtk::Window ancestor) {
    const gtk::Window screen_root = root();
    // The walk stops at the root, so the root is never found as ancestor.
    for (int depth = 0; window != 0 && window != screen_root && depth < max_window_depth; ++depth) {
        if (window == ancestor) return true;
        window = parent_of(window);
    }
    return false;
}

std::uintptr_t X11Input::key_target(std::uintptr_t parent_window, std::uintptr_t editor_window) {
    // Without GTK no tree can be read, so the host's window is returned as it is.
    if (!runtime()) return parent_window;
    const gtk::GtkApi& api = runtime_->api();
    // Windows may vanish while we walk the tree; such a walk just ends early.
    api.gdk_x11_display_error_trap_push(runtime_->display());
    const gtk::Window host_top = top_level_of(parent_window);
    gtk::Window focus = 0;
    int revert = 0;
    api.XGetInputFocus(runtime_->x_display(), &focus, &revert);
    std::optional<FocusedWindow> focused;
    // 0 is None and 1 is PointerRoot: no focus window to speak of.
    if (focus > 1) {
        focused =
            FocusedWindow{focus, top_level_of(focus), is_same_or_inside(focus, editor_window)};
    }
    api.gdk_x11_display_error_trap_pop_ignored(runtime_->display());
    // The host's top-level replaces the parent window when one was found.
    return key_target_window(host_top != 0 ? host_top : parent_window, focused);
}

Result<Unit> X11Input::post_key(std::uintptr_t target, const ForwardedKey& key) {
    auto running = runtime();
    if (!running) return Result<Unit>::failure("x11: " + running.error());
    // Codes with no X11 keycode fail before any X call.
    const auto keycode = x11_keycode(key.code);
    if (!keycode) return Result<Unit>::failure("x11: no X11 key for code \"" + key.code + "\"");
    const gtk::GtkApi& api = runtime_->api();

    gtk::XEvent event{};
    gtk::XKeyEvent& press = event.xkey;
    press.type = key.down ? gtk::x_key_press : gtk::x_key_release;
    // Marked as sent by a client; Alt as Mod1 is the only modifier set, so any other modifier is
    // absent.
    press.send_event = 1;
    press.display = runtime_->x_display();
    press.window = target;
    press.root = root();
    press.time = gtk::x_current_time;
    press.state = key.alt ? gtk::x_mod1_mask : 0;
    press.keycode = *keycode;
    press.same_screen = 1;

    api.gdk_x11_display_error_trap_push(runtime_->display());
    const int sent =
        api.XSendEvent(runtime_->x_display(), target, 0,
                       key.down ? gtk::x_key_press_mask : gtk::x_key_release_mask, &event);
    const int error = api.gdk_x11_display_error_trap_pop(runtime_->display());
    // A zero result and a trapped X error, such as a destroyed target, both fail; in the first
    // case error is 0.
    if (!sent || error != 0) {
        return Result<Unit>::failure(
            "x11: XSendEvent failed virtual_key=" + std::to_string(key.virtual_key) +
            "; error=X error " + std::to_string(error));
    }
    return Unit{};
}

#ifdef __linux__
std::unique_ptr<InputServices> make_platform_input_services() {
    return std::make_unique<X11Input>();
}
#endif

} // namespace nivora::platform
