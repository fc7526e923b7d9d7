// Our own C declarations of the few GLib, GTK 3, GDK, Xlib, libsoup, JavaScriptCore and
// WebKitGTK functions the editor uses (the same in WebKitGTK 4.1 and 4.0), called through
// pointers resolved with dlopen/dlsym.
// The plug-in must load on machines without these libraries (or their headers), so nothing here
// links against them. The names and types copy the real ones; a test compiles this list against
// the system headers and checks every signature and constant.
#pragma once

namespace nivora::platform::gtk {

// Scalar types, as glibconfig.h and Xlib define them on x86-64 Linux.
using gchar = char;
using gint = int;
using guint = unsigned int;
using gboolean = gint;
using gulong = unsigned long;
using gsize = unsigned long;
using gssize = signed long;
using gint64 = signed long;
using gdouble = double;
using guint32 = unsigned int;
using gpointer = void*;
using gconstpointer = const void*;
using GType = gsize;
using Window = unsigned long;
using Time = unsigned long;
using Atom = unsigned long;
using Cursor = unsigned long;

// Opaque objects: only ever handled by pointer.
struct GMainContext;
// An immutable byte buffer: made with g_bytes_new, released with g_bytes_unref, and wrapped by a
// memory input stream to serve as a response body.
struct GBytes;
// The GObject root type; g_object_new, g_object_unref and signal connection take plain gpointer,
// so this type appears only in GAsyncReadyCallback.
struct GObject;
// Appears only in the GClosureNotify signature that g_signal_connect_data accepts.
struct GClosure;
// Built from a GBytes and handed to webkit_uri_scheme_response_new as the body of a custom-scheme
// reply.
struct GInputStream;
// Only passed to webkit_web_view_evaluate_javascript, where null means the call cannot be
// cancelled.
struct GCancellable;
// Handed to a GAsyncReadyCallback when an asynchronous call, such as a script evaluation,
// completes.
struct GAsyncResult;
// GDK's display connection: gdk_x11_display_get_xdisplay yields the Xlib Display behind it, and
// the X error traps are pushed and popped on it.
struct GdkDisplay;
// GDK's wrapper of an X window; gdk_x11_window_get_xid and gdk_x11_window_lookup_for_display
// convert between it and a raw Window id.
struct GdkWindow;
// Declared as a union because GDK defines it as one; a struct tag here would not match the real
// declaration.
union GdkEvent;
// The GTK types below are unrelated opaque types in C++, so a GtkWidget pointer is cast to
// GtkWindow, GtkContainer, GtkMenu and the others for the calls that take them.
struct GtkWidget;
struct GtkWindow;
struct GtkContainer;
struct GtkMenu;
struct GtkMenuShell;
struct GtkMenuItem;
struct GtkDialog;
// The interface the file chooser dialog implements; the dialog pointer is cast to it for the
// folder, filter and filename calls.
struct GtkFileChooser;
struct GtkFileFilter;
// Xlib's own tag name, so Display here is the very type Xlib declares.
struct _XDisplay;
using Display = _XDisplay;
using GdkXEvent = void;
// Headers for a custom-scheme reply, created with the response type and attached to the
// WebKitURISchemeResponse.
struct SoupMessageHeaders;
// The JavaScript value of a script message; jsc_value_to_string returns a new string that the
// caller frees with g_free.
struct JSCValue;
// Created over a website data manager; the cache model and the custom URI scheme are set on it.
struct WebKitWebContext;
struct WebKitWebsiteDataManager;
// The custom scheme is registered on it as secure and CORS-enabled, so documents loaded from it
// are treated like https pages.
struct WebKitSecurityManager;
struct WebKitSettings;
struct WebKitUserContentManager;
struct WebKitUserScript;
// The payload of a script message; its JSCValue is read with
// webkit_javascript_result_get_js_value.
struct WebKitJavascriptResult;
struct WebKitWebView;
// A decision arrives as this base type and may be cast to WebKitNavigationPolicyDecision only for
// the navigation and new-window decision types.
struct WebKitPolicyDecision;
struct WebKitNavigationPolicyDecision;
struct WebKitNavigationAction;
struct WebKitURIRequest;
// One request for the custom scheme; it stays pending until
// webkit_uri_scheme_request_finish_with_response is called.
struct WebKitURISchemeRequest;
struct WebKitURISchemeResponse;

using GCallback = void (*)();
using GClosureNotify = void (*)(gpointer data, GClosure* closure);
using GDestroyNotify = void (*)(gpointer data);
using GAsyncReadyCallback = void (*)(GObject* source_object, GAsyncResult* result,
                                     gpointer user_data);
// GLib's poll conditions (the poll(2) bits on Linux).
enum GIOCondition : unsigned int {
    // Bit flags that may be combined, but a combination of these unscoped enumerators is an
    // unsigned int and must be cast back to GIOCondition.
    G_IO_IN = 1,
    G_IO_PRI = 2,
    G_IO_OUT = 4,
    // poll reports the error, hang-up and invalid-descriptor conditions whether or not they were
    // requested, so a fd callback can receive them unasked.
    G_IO_ERR = 8,
    G_IO_HUP = 16,
    G_IO_NVAL = 32,
};
// What a source callback returns: G_SOURCE_REMOVE / G_SOURCE_CONTINUE (macros there).
inline constexpr gboolean g_source_done = 0;
// From a GSourceFunc or GUnixFDSourceFunc, returning 1 keeps the source and returning 0 removes
// it; a removed source's tag must not be passed to g_source_remove afterwards.
inline constexpr gboolean g_source_again = 1;
using GSourceFunc = gboolean (*)(gpointer user_data);
using GUnixFDSourceFunc = gboolean (*)(gint fd, GIOCondition condition, gpointer user_data);
// The Xlib and XInput2 event layouts we read or fill (the leading members the real ones share).
struct XAnyEvent {
    // The event kind; every X event begins with it, which lets XEvent overlay them all.
    int type;
    // The number of the last request the server had processed.
    unsigned long serial;
    // Nonzero for an event produced by XSendEvent rather than by the server, which lets a receiver
    // tell synthetic events apart.
    int send_event;
    Display* display;
    // The window the event is reported for.
    Window window;
};
// The core KeyPress/KeyRelease layout in full, so a filled instance inside an XEvent can be sent
// as a complete key event.
struct XKeyEvent {
    int type;
    unsigned long serial;
    int send_event;
    Display* display;
    Window window;
    // The root window of the screen the event occurred on.
    Window root;
    // The child of `window` that contains the pointer, or 0 (None).
    Window subwindow;
    // Server time in milliseconds, or x_current_time.
    Time time;
    // Pointer position relative to `window`.
    int x, y;
    // Pointer position relative to the root window.
    int x_root, y_root;
    // The modifier and button state before the event, for example x_shift_mask | x_mod1_mask for
    // Shift with Alt.
    unsigned int state;
    // The X11 keycode, which on Linux is the evdev number plus 8 (see x11_keycode).
    unsigned int keycode;
    // Nonzero when `window` and `root` are on the same screen.
    int same_screen;
};
struct XFocusChangeEvent {
    int type;
    unsigned long serial;
    int send_event;
    Display* display;
    Window window;
    // Whether the change came from a keyboard grab (x_notify_grab, x_notify_ungrab) or from a
    // normal focus change (0).
    int mode;
    // How the focus moved relative to `window`: a focus-out with x_notify_inferior leaves the
    // focus in a descendant of the window.
    int detail;
};
// A GenericEvent as read from the queue; `data` stays null until XGetEventData fetches it, and it
// must then be released with XFreeEventData.
struct XGenericEventCookie {
    int type;
    unsigned long serial;
    int send_event;
    Display* display;
    // The extension's major opcode, compared with the one XQueryExtension returned to know the
    // event belongs to XInput2.
    int extension;
    // The extension's own event number, for example xi_raw_motion.
    int evtype;
    // Ties the event to its data for XGetEventData and XFreeEventData.
    unsigned int cookie;
    // The extension's event, for example an XIRawEvent, once it has been fetched.
    void* data;
};
// XI_FocusIn/XI_FocusOut share the enter event's layout; only the leading members are declared.
struct XIEnterEvent {
    int type;
    unsigned long serial;
    int send_event;
    Display* display;
    int extension;
    int evtype;
    Time time;
    // The master device the event is reported for.
    int deviceid;
    // The physical device that caused it.
    int sourceid;
    // For focus events, one of the X notify details, such as x_notify_inferior.
    int detail;
    Window root;
    Window event;
    Window child;
    // Pointer position in root coordinates, as doubles because XI2 reports sub-pixel positions.
    double root_x;
    double root_y;
    double event_x;
    double event_y;
    // Normal, grab or ungrab, plus xi_notify_passive_grab/ungrab for changes caused by passive
    // grabs.
    int mode;
};
// Every member begins with the same type field, so `type` can be read whichever member was filled.
union XEvent {
    int type;
    XAnyEvent xany;
    XKeyEvent xkey;
    XFocusChangeEvent xfocus;
    XGenericEventCookie xcookie;
    // Pads the union to 24 longs (192 bytes on x86-64), the size of Xlib's XEvent, so XSendEvent
    // and event copies move a whole event.
    long pad[24];
};
// XI2 raw events are delivered only to clients that select them on the root window.
struct XIEventMask {
    // Which devices the mask applies to, for example xi_all_master_devices.
    int deviceid;
    // The length of `mask` in bytes.
    int mask_len;
    // One bit per event type: event n is bit n % 8 of byte n / 8, so xi_raw_motion (17) is bit 1
    // of byte 2.
    unsigned char* mask;
};
struct XIValuatorState {
    int mask_len;
    // Bit n is set when axis n has a value in this event.
    unsigned char* mask;
    // Packed with one entry per set mask bit, in axis order: with bits 0 and 1 set, values[0] is x
    // and values[1] is y, but with only bit 1 set, values[0] is y.
    double* values;
};
struct XIRawEvent {
    int type;
    unsigned long serial;
    int send_event;
    Display* display;
    int extension;
    int evtype;
    Time time;
    int deviceid;
    int sourceid;
    // For button events, the button number, where 1 is the primary button.
    int detail;
    int flags;
    // The axis values after the server's pointer acceleration.
    XIValuatorState valuators;
    // The device's unaccelerated values, packed by the same mask as valuators.values.
    double* raw_values;
};

using WebKitURISchemeRequestCallback = void (*)(WebKitURISchemeRequest* request,
                                                gpointer user_data);

// The anchor area for gtk_menu_popup_at_rect, in rect_window's coordinates; a zero-size rectangle
// anchors the menu at a point.
struct GdkRectangle {
    int x;
    int y;
    int width;
    int height;
};

// Enumerations: C enums are int-sized; only the values we pass or compare are named.
enum GdkGravity : int { GDK_GRAVITY_NORTH_WEST = 1 };
// A save chooser, in which the user may type a new file name.
enum GtkFileChooserAction : int { GTK_FILE_CHOOSER_ACTION_SAVE = 1 };
// GtkResponseType values, as gtk_dialog_run returns them.
inline constexpr gint GTK_RESPONSE_ACCEPT = -3;
// A dialog closed through the window manager returns -4 (GTK_RESPONSE_DELETE_EVENT), which is
// neither of these values.
inline constexpr gint GTK_RESPONSE_CANCEL = -6;
// Returned from a GdkFilterFunc to let GDK go on processing the native event as usual.
enum GdkFilterReturn : int { GDK_FILTER_CONTINUE = 0 };
using GdkFilterFunc = GdkFilterReturn (*)(GdkXEvent* xevent, GdkEvent* event, gpointer data);
// With G_CONNECT_AFTER, the handler runs after the signal's default handler.
enum GConnectFlags : int { G_CONNECT_DEFAULT = 0, G_CONNECT_AFTER = 1 };
// A popup window is not managed by the window manager, so it gets no decorations.
enum GtkWindowType : int { GTK_WINDOW_TOPLEVEL = 0, GTK_WINDOW_POPUP = 1 };
enum SoupMessageHeadersType : int { SOUP_MESSAGE_HEADERS_RESPONSE = 1 };
// The document-viewer model turns WebKit's caches off.
enum WebKitCacheModel : int { WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER = 0 };
// Turns off hardware acceleration, so the view renders in software.
enum WebKitHardwareAccelerationPolicy : int { WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER = 2 };
// User scripts go into the top frame only, not into iframes.
enum WebKitUserContentInjectedFrames : int { WEBKIT_USER_CONTENT_INJECT_TOP_FRAME = 1 };
// A user script injected at document start runs before any of the document's own scripts.
enum WebKitUserScriptInjectionTime : int { WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START = 0 };
// Only these two types carry a navigation action, so only they may be cast to
// WebKitNavigationPolicyDecision; the response type (2) may not.
enum WebKitPolicyDecisionType : int {
    WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION = 0,
    WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION = 1,
};

// Xlib and XInput2 constants (macros there, so named apart here).
inline constexpr int x_revert_to_parent = 2;          // RevertToParent
// Zero lets the server use its current time for a focus or grab request.
inline constexpr Time x_current_time = 0;             // CurrentTime
inline constexpr int x_key_press = 2;                 // KeyPress
inline constexpr int x_key_release = 3;               // KeyRelease
inline constexpr int x_focus_out = 10;                // FocusOut
// Every XInput2 event arrives with this type, with its real kind in the cookie's evtype.
inline constexpr int x_generic_event = 35;            // GenericEvent
// XSendEvent delivers an event to the clients that selected any of the given mask bits on the
// target window.
inline constexpr long x_key_press_mask = 1;           // KeyPressMask
inline constexpr long x_key_release_mask = 2;         // KeyReleaseMask
inline constexpr unsigned x_shift_mask = 1;           // ShiftMask
inline constexpr unsigned x_mod1_mask = 8;            // Mod1Mask: Alt
// ButtonReleaseMask is 1<<3, the same value as Mod1Mask, but the two live in different bit fields
// (event masks and modifier state).
inline constexpr unsigned x_button_release_mask = 8;  // ButtonReleaseMask
inline constexpr unsigned x_pointer_motion_mask = 64; // PointerMotionMask
// Pointer and keyboard events keep flowing during the grab instead of being frozen.
inline constexpr int x_grab_mode_async = 1;           // GrabModeAsync
// XGrabPointer returns 0 on success; any other value means no grab was made.
inline constexpr int x_grab_success = 0;              // GrabSuccess
// Values of a focus event's mode field, as opposed to its detail field.
inline constexpr int x_notify_grab = 1;               // NotifyGrab
inline constexpr int x_notify_ungrab = 2;             // NotifyUngrab
// Values of a focus event's detail field.
inline constexpr int x_notify_inferior = 2;           // NotifyInferior
// Marks focus events sent to the window under the pointer while the focus is the pointer root, not
// a move of that window's own focus.
inline constexpr int x_notify_pointer = 5;            // NotifyPointer
// Selects events from every master pointer and keyboard.
inline constexpr int xi_all_master_devices = 1;       // XIAllMasterDevices
// Raw events report device motion before acceleration and before the pointer is clamped, so motion
// keeps arriving while the pointer is held at a screen edge or warped back.
inline constexpr int xi_raw_button_release = 16;      // XI_RawButtonRelease
inline constexpr int xi_raw_motion = 17;              // XI_RawMotion
// XI2 event numbers form their own space, separate from core event types, even though both
// focus-out values are 10.
inline constexpr int xi_focus_out = 10;               // XI_FocusOut
// XI2-only focus modes for changes caused by passive grabs.
inline constexpr int xi_notify_passive_grab = 4;      // XINotifyPassiveGrab
inline constexpr int xi_notify_passive_ungrab = 5;    // XINotifyPassiveUngrab

// The shared objects, in the order they are opened (each after what it depends on).
enum class GtkLibraryFile { glib, gobject, gio, x11, xi, xfixes, gdk, gtk, soup, jsc, webkit };

// X(library, return type, name, parameter list): every function the editor calls.
#define NIVORA_GTK_FUNCTIONS(X)                                                                    \
    X(glib, gint, g_main_depth, (void))                                                            \
    X(glib, gboolean, g_main_context_iteration, (GMainContext * context, gboolean may_block))      \
    X(glib, void, g_free, (gpointer mem))                                                          \
    X(glib, guint, g_unix_fd_add,                                                                  \
      (gint fd, GIOCondition condition, GUnixFDSourceFunc function, gpointer user_data))           \
    X(glib, guint, g_timeout_add, (guint interval, GSourceFunc function, gpointer data))           \
    X(glib, gboolean, g_source_remove, (guint tag))                                                \
    X(glib, GBytes*, g_bytes_new, (gconstpointer data, gsize size))                                \
    X(glib, void, g_bytes_unref, (GBytes * bytes))                                                 \
    X(gobject, gpointer, g_object_new, (GType object_type, const gchar* first_property_name, ...)) \
    X(gobject, void, g_object_unref, (gpointer object))                                            \
    X(gobject, gulong, g_signal_connect_data,                                                      \
      (gpointer instance, const gchar* detailed_signal, GCallback c_handler, gpointer data,        \
       GClosureNotify destroy_data, GConnectFlags connect_flags))                                  \
    X(gobject, void, g_signal_handler_disconnect, (gpointer instance, gulong handler_id))          \
    X(gio, GInputStream*, g_memory_input_stream_new_from_bytes, (GBytes * bytes))                  \
    X(x11, int, XReparentWindow, (Display * display, Window w, Window parent, int x, int y))       \
    X(x11, int, XSetInputFocus, (Display * display, Window focus, int revert_to, Time time))       \
    X(x11, int, XFlush, (Display * display))                                                       \
    X(x11, int, XFree, (void* data))                                                               \
    X(x11, Window, XDefaultRootWindow, (Display * display))                                        \
    X(x11, int, XQueryPointer,                                                                     \
      (Display * display, Window w, Window * root_return, Window * child_return,                   \
       int* root_x_return, int* root_y_return, int* win_x_return, int* win_y_return,               \
       unsigned int* mask_return))                                                                 \
    X(x11, int, XWarpPointer,                                                                      \
      (Display * display, Window src_w, Window dest_w, int src_x, int src_y,                       \
       unsigned int src_width, unsigned int src_height, int dest_x, int dest_y))                   \
    X(x11, int, XTranslateCoordinates,                                                             \
      (Display * display, Window src_w, Window dest_w, int src_x, int src_y, int* dest_x_return,   \
       int* dest_y_return, Window* child_return))                                                  \
    X(x11, int, XGetInputFocus, (Display * display, Window * focus_return, int* revert_to_return)) \
    X(x11, int, XGetGeometry,                                                                      \
      (Display * display, Window drawable, Window * root_return, int* x_return, int* y_return,     \
       unsigned int* width_return, unsigned int* height_return, unsigned int* border_return,       \
       unsigned int* depth_return))                                                                \
    X(x11, int, XQueryTree,                                                                        \
      (Display * display, Window w, Window * root_return, Window * parent_return,                  \
       Window * *children_return, unsigned int* nchildren_return))                                 \
    X(x11, Atom, XInternAtom, (Display * display, const char* atom_name, int only_if_exists))      \
    X(x11, int, XGetWindowProperty,                                                                \
      (Display * display, Window w, Atom property, long long_offset, long long_length,             \
       int delete_, Atom req_type, Atom* actual_type_return, int* actual_format_return,            \
       unsigned long* nitems_return, unsigned long* bytes_after_return,                            \
       unsigned char** prop_return))                                                               \
    X(x11, int, XSendEvent,                                                                        \
      (Display * display, Window w, int propagate, long event_mask, XEvent* event_send))           \
    X(x11, int, XGrabPointer,                                                                      \
      (Display * display, Window grab_window, int owner_events, unsigned int event_mask,           \
       int pointer_mode, int keyboard_mode, Window confine_to, Cursor cursor, Time time))          \
    X(x11, int, XUngrabPointer, (Display * display, Time time))                                    \
    X(x11, int, XQueryExtension,                                                                   \
      (Display * display, const char* name, int* major_opcode_return, int* first_event_return,     \
       int* first_error_return))                                                                   \
    X(xi, int, XISelectEvents, (Display * dpy, Window win, XIEventMask * masks, int num_masks))    \
    X(xfixes, void, XFixesHideCursor, (Display * dpy, Window win))                                 \
    X(xfixes, void, XFixesShowCursor, (Display * dpy, Window win))                                 \
    X(gdk, void, gdk_set_allowed_backends, (const gchar* backends))                                \
    X(gdk, GdkDisplay*, gdk_display_get_default, (void))                                           \
    X(gdk, guint32, gdk_event_get_time, (const GdkEvent* event))                                   \
    X(gdk, void, gdk_window_add_filter,                                                            \
      (GdkWindow * window, GdkFilterFunc function, gpointer data))                                 \
    X(gdk, void, gdk_window_remove_filter,                                                         \
      (GdkWindow * window, GdkFilterFunc function, gpointer data))                                 \
    X(gdk, Window, gdk_x11_window_get_xid, (GdkWindow * window))                                   \
    X(gdk, Display*, gdk_x11_display_get_xdisplay, (GdkDisplay * display))                         \
    X(gdk, void, gdk_x11_display_error_trap_push, (GdkDisplay * display))                          \
    X(gdk, void, gdk_x11_display_error_trap_pop_ignored, (GdkDisplay * display))                   \
    X(gdk, gint, gdk_x11_display_error_trap_pop, (GdkDisplay * display))                           \
    X(gdk, GdkWindow*, gdk_x11_window_lookup_for_display, (GdkDisplay * display, Window window))   \
    X(gtk, void, gtk_disable_setlocale, (void))                                                    \
    X(gtk, gboolean, gtk_init_check, (int* argc, char*** argv))                                    \
    X(gtk, GtkWidget*, gtk_window_new, (GtkWindowType type))                                       \
    X(gtk, void, gtk_window_move, (GtkWindow * window, gint x, gint y))                            \
    X(gtk, void, gtk_window_resize, (GtkWindow * window, gint width, gint height))                 \
    X(gtk, void, gtk_container_add, (GtkContainer * container, GtkWidget * widget))                \
    X(gtk, void, gtk_widget_set_size_request, (GtkWidget * widget, gint width, gint height))       \
    X(gtk, void, gtk_widget_realize, (GtkWidget * widget))                                         \
    X(gtk, void, gtk_widget_show_all, (GtkWidget * widget))                                        \
    X(gtk, void, gtk_widget_show, (GtkWidget * widget))                                            \
    X(gtk, void, gtk_widget_hide, (GtkWidget * widget))                                            \
    X(gtk, void, gtk_widget_destroy, (GtkWidget * widget))                                         \
    X(gtk, void, gtk_widget_grab_focus, (GtkWidget * widget))                                      \
    X(gtk, GdkWindow*, gtk_widget_get_window, (GtkWidget * widget))                                \
    X(gtk, GdkDisplay*, gtk_widget_get_display, (GtkWidget * widget))                              \
    X(gtk, gint, gtk_widget_get_scale_factor, (GtkWidget * widget))                                \
    X(gtk, void, gtk_widget_set_sensitive, (GtkWidget * widget, gboolean sensitive))               \
    X(gtk, GtkWidget*, gtk_menu_new, (void))                                                       \
    X(gtk, GtkWidget*, gtk_menu_item_new_with_label, (const gchar* label))                         \
    X(gtk, void, gtk_menu_item_set_submenu, (GtkMenuItem * menu_item, GtkWidget * submenu))        \
    X(gtk, void, gtk_menu_shell_append, (GtkMenuShell * menu_shell, GtkWidget * child))            \
    X(gtk, void, gtk_menu_popup_at_rect,                                                           \
      (GtkMenu * menu, GdkWindow * rect_window, const GdkRectangle* rect, GdkGravity rect_anchor,  \
       GdkGravity menu_anchor, const GdkEvent* trigger_event))                                     \
    X(gtk, GtkWidget*, gtk_file_chooser_dialog_new,                                                \
      (const gchar* title, GtkWindow* parent, GtkFileChooserAction action,                         \
       const gchar* first_button_text, ...))                                                       \
    X(gtk, void, gtk_file_chooser_set_do_overwrite_confirmation,                                   \
      (GtkFileChooser * chooser, gboolean do_overwrite_confirmation))                              \
    X(gtk, gboolean, gtk_file_chooser_set_current_folder,                                          \
      (GtkFileChooser * chooser, const gchar* filename))                                           \
    X(gtk, void, gtk_file_chooser_add_filter, (GtkFileChooser * chooser, GtkFileFilter * filter))  \
    X(gtk, gchar*, gtk_file_chooser_get_filename, (GtkFileChooser * chooser))                      \
    X(gtk, GtkFileFilter*, gtk_file_filter_new, (void))                                            \
    X(gtk, void, gtk_file_filter_set_name, (GtkFileFilter * filter, const gchar* name))            \
    X(gtk, void, gtk_file_filter_add_pattern, (GtkFileFilter * filter, const gchar* pattern))      \
    X(gtk, gint, gtk_dialog_run, (GtkDialog * dialog))                                             \
    X(soup, SoupMessageHeaders*, soup_message_headers_new, (SoupMessageHeadersType type))          \
    X(soup, void, soup_message_headers_append,                                                     \
      (SoupMessageHeaders * hdrs, const char* name, const char* value))                            \
    X(jsc, char*, jsc_value_to_string, (JSCValue * value))                                         \
    X(webkit, GType, webkit_web_view_get_type, (void))                                             \
    X(webkit, WebKitWebsiteDataManager*, webkit_website_data_manager_new,                          \
      (const gchar* first_option_name, ...))                                                       \
    X(webkit, WebKitWebContext*, webkit_web_context_new_with_website_data_manager,                 \
      (WebKitWebsiteDataManager * manager))                                                        \
    X(webkit, void, webkit_web_context_set_cache_model,                                            \
      (WebKitWebContext * context, WebKitCacheModel cache_model))                                  \
    X(webkit, void, webkit_web_context_register_uri_scheme,                                        \
      (WebKitWebContext * context, const gchar* scheme, WebKitURISchemeRequestCallback callback,   \
       gpointer user_data, GDestroyNotify user_data_destroy_func))                                 \
    X(webkit, WebKitSecurityManager*, webkit_web_context_get_security_manager,                     \
      (WebKitWebContext * context))                                                                \
    X(webkit, void, webkit_security_manager_register_uri_scheme_as_secure,                         \
      (WebKitSecurityManager * security_manager, const gchar* scheme))                             \
    X(webkit, void, webkit_security_manager_register_uri_scheme_as_cors_enabled,                   \
      (WebKitSecurityManager * security_manager, const gchar* scheme))                             \
    X(webkit, WebKitSettings*, webkit_settings_new, (void))                                        \
    X(webkit, void, webkit_settings_set_hardware_acceleration_policy,                              \
      (WebKitSettings * settings, WebKitHardwareAccelerationPolicy policy))                        \
    X(webkit, WebKitUserContentManager*, webkit_user_content_manager_new, (void))                  \
    X(webkit, gboolean, webkit_user_content_manager_register_script_message_handler,               \
      (WebKitUserContentManager * manager, const gchar* name))                                     \
    X(webkit, void, webkit_user_content_manager_unregister_script_message_handler,                 \
      (WebKitUserContentManager * manager, const gchar* name))                                     \
    X(webkit, void, webkit_user_content_manager_add_script,                                        \
      (WebKitUserContentManager * manager, WebKitUserScript * script))                             \
    X(webkit, WebKitUserScript*, webkit_user_script_new,                                           \
      (const gchar* source, WebKitUserContentInjectedFrames injected_frames,                       \
       WebKitUserScriptInjectionTime injection_time, const gchar* const* allow_list,               \
       const gchar* const* block_list))                                                            \
    X(webkit, void, webkit_user_script_unref, (WebKitUserScript * user_script))                    \
    X(webkit, JSCValue*, webkit_javascript_result_get_js_value,                                    \
      (WebKitJavascriptResult * js_result))                                                        \
    X(webkit, void, webkit_web_view_load_html,                                                     \
      (WebKitWebView * web_view, const gchar* content, const gchar* base_uri))                     \
    X(webkit, void, webkit_web_view_evaluate_javascript,                                           \
      (WebKitWebView * web_view, const char* script, gssize length, const char* world_name,        \
       const char* source_uri, GCancellable* cancellable, GAsyncReadyCallback callback,            \
       gpointer user_data))                                                                        \
    X(webkit, void, webkit_web_view_set_zoom_level,                                                \
      (WebKitWebView * web_view, gdouble zoom_level))                                              \
    X(webkit, gdouble, webkit_web_view_get_zoom_level, (WebKitWebView * web_view))                 \
    X(webkit, void, webkit_policy_decision_use, (WebKitPolicyDecision * decision))                 \
    X(webkit, void, webkit_policy_decision_ignore, (WebKitPolicyDecision * decision))              \
    X(webkit, WebKitNavigationAction*, webkit_navigation_policy_decision_get_navigation_action,    \
      (WebKitNavigationPolicyDecision * decision))                                                 \
    X(webkit, WebKitURIRequest*, webkit_navigation_action_get_request,                             \
      (WebKitNavigationAction * navigation))                                                       \
    X(webkit, const gchar*, webkit_uri_request_get_uri, (WebKitURIRequest * request))              \
    X(webkit, const gchar*, webkit_uri_scheme_request_get_uri, (WebKitURISchemeRequest * request)) \
    X(webkit, const gchar*, webkit_uri_scheme_request_get_http_method,                             \
      (WebKitURISchemeRequest * request))                                                          \
    X(webkit, WebKitWebView*, webkit_uri_scheme_request_get_web_view,                              \
      (WebKitURISchemeRequest * request))                                                          \
    X(webkit, void, webkit_uri_scheme_request_finish_with_response,                                \
      (WebKitURISchemeRequest * request, WebKitURISchemeResponse * response))                      \
    X(webkit, WebKitURISchemeResponse*, webkit_uri_scheme_response_new,                            \
      (GInputStream * input_stream, gint64 stream_length))                                         \
    X(webkit, void, webkit_uri_scheme_response_set_status,                                         \
      (WebKitURISchemeResponse * response, guint status_code, const gchar* reason_phrase))         \
    X(webkit, void, webkit_uri_scheme_response_set_content_type,                                   \
      (WebKitURISchemeResponse * response, const gchar* content_type))                             \
    X(webkit, void, webkit_uri_scheme_response_set_http_headers,                                   \
      (WebKitURISchemeResponse * response, SoupMessageHeaders * headers))

// The resolved entry points; filled once by GtkLibrary, then read-only.
struct GtkApi {
// Each entry becomes a null-initialised function pointer member, so X(glib, gint, g_main_depth,
// (void)) yields gint (*g_main_depth)(void) = nullptr; the library argument is not used here, and
// an entry point that is never resolved stays null.
#define NIVORA_GTK_POINTER(library, result, name, parameters) result(*name) parameters = nullptr;
    NIVORA_GTK_FUNCTIONS(NIVORA_GTK_POINTER)
#undef NIVORA_GTK_POINTER
};

} // namespace nivora::platform::gtk
