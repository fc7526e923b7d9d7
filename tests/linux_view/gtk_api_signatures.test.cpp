// Our own declarations of the GTK/WebKit/Xlib functions (platform/linux/gtk_api.h) checked
// against the system's headers at compile time: every signature and every constant. A mismatch
// here would be a crash at the first call, since the calls go through dlsym'd pointers.
#include "platform/linux/gtk_api.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/Xfixes.h>
#include <cstddef>
#include <gdk/gdkx.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <jsc/jsc.h>
#include <libsoup/soup.h>
#include <type_traits>
#include <webkit2/webkit2.h>

namespace {

namespace ours = nivora::platform::gtk;

// Maps a type written with our declarations to the same type written with the real ones.
template <class T>
struct real {
    using type = T; // scalars: ours are aliases of the same built-in types
};
// Pointers are rewritten through their pointee, at any depth, so ours::GtkWidget** becomes
// ::GtkWidget**.
template <class T>
struct real<T*> {
    using type = typename real<T>::type*;
};
// const is kept where it stands, so const ours::GBytes* becomes const ::GBytes*.
template <class T>
struct real<const T> {
    using type = const typename real<T>::type;
};
// A function pointer maps its result and each parameter. For example, ours::GtkWidget*
// (*)(ours::GtkWindowType) becomes ::GtkWidget* (*)(::GtkWindowType).
template <class R, class... A>
struct real<R (*)(A...)> {
    using type = typename real<R>::type (*)(typename real<A>::type...);
};
// C-variadic functions keep their trailing ellipsis, and only the fixed parameters before it are
// mapped.
template <class R, class... A>
struct real<R (*)(A..., ...)> {
    using type = typename real<R>::type (*)(typename real<A>::type..., ...);
};

// Each listed name of ours maps to the global type of the same name. Any other class type falls to
// the primary template and maps to itself, so a function that uses an unlisted type of ours fails
// its signature check until the type is added here.
#define NIVORA_SAME_TYPE(name)                                                                     \
    template <>                                                                                    \
    struct real<ours::name> {                                                                      \
        using type = ::name;                                                                       \
    };
// The order of this list is free, but a type may appear only once, since a second explicit
// specialization would not compile.
NIVORA_SAME_TYPE(GMainContext)
NIVORA_SAME_TYPE(GBytes)
NIVORA_SAME_TYPE(GObject)
NIVORA_SAME_TYPE(GClosure)
NIVORA_SAME_TYPE(GInputStream)
NIVORA_SAME_TYPE(GCancellable)
NIVORA_SAME_TYPE(GAsyncResult)
NIVORA_SAME_TYPE(GdkDisplay)
NIVORA_SAME_TYPE(GdkWindow)
NIVORA_SAME_TYPE(GdkEvent)
NIVORA_SAME_TYPE(GtkWidget)
NIVORA_SAME_TYPE(GtkWindow)
NIVORA_SAME_TYPE(GtkContainer)
NIVORA_SAME_TYPE(GtkMenu)
NIVORA_SAME_TYPE(GtkMenuShell)
NIVORA_SAME_TYPE(GtkMenuItem)
NIVORA_SAME_TYPE(GtkDialog)
NIVORA_SAME_TYPE(GtkFileChooser)
NIVORA_SAME_TYPE(GtkFileFilter)
NIVORA_SAME_TYPE(GdkRectangle)
NIVORA_SAME_TYPE(GdkGravity)
NIVORA_SAME_TYPE(GtkFileChooserAction)
NIVORA_SAME_TYPE(Display)
NIVORA_SAME_TYPE(SoupMessageHeaders)
NIVORA_SAME_TYPE(JSCValue)
NIVORA_SAME_TYPE(WebKitWebContext)
NIVORA_SAME_TYPE(WebKitWebsiteDataManager)
NIVORA_SAME_TYPE(WebKitSecurityManager)
NIVORA_SAME_TYPE(WebKitSettings)
NIVORA_SAME_TYPE(WebKitUserContentManager)
NIVORA_SAME_TYPE(WebKitUserScript)
NIVORA_SAME_TYPE(WebKitJavascriptResult)
NIVORA_SAME_TYPE(WebKitWebView)
NIVORA_SAME_TYPE(WebKitPolicyDecision)
NIVORA_SAME_TYPE(WebKitNavigationPolicyDecision)
NIVORA_SAME_TYPE(WebKitNavigationAction)
NIVORA_SAME_TYPE(WebKitURIRequest)
NIVORA_SAME_TYPE(WebKitURISchemeRequest)
NIVORA_SAME_TYPE(WebKitURISchemeResponse)
NIVORA_SAME_TYPE(XEvent)
NIVORA_SAME_TYPE(XIEventMask)
NIVORA_SAME_TYPE(GdkFilterReturn)
NIVORA_SAME_TYPE(GConnectFlags)
NIVORA_SAME_TYPE(GtkWindowType)
NIVORA_SAME_TYPE(SoupMessageHeadersType)
NIVORA_SAME_TYPE(WebKitCacheModel)
NIVORA_SAME_TYPE(WebKitHardwareAccelerationPolicy)
NIVORA_SAME_TYPE(WebKitUserContentInjectedFrames)
NIVORA_SAME_TYPE(WebKitUserScriptInjectionTime)
NIVORA_SAME_TYPE(WebKitPolicyDecisionType)
NIVORA_SAME_TYPE(GIOCondition)
#undef NIVORA_SAME_TYPE

// Scalars and callback types must be the very same types.
static_assert(std::is_same_v<ours::gint64, ::gint64>);
// Equal size is not enough: a typedef to long and one to long long are different types and would
// make the signature checks fail.
static_assert(std::is_same_v<ours::gdouble, ::gdouble>);
static_assert(std::is_same_v<ours::gssize, ::gssize>);
static_assert(std::is_same_v<ours::gsize, ::gsize>);
static_assert(std::is_same_v<ours::gulong, ::gulong>);
static_assert(std::is_same_v<ours::guint32, ::guint32>);
static_assert(std::is_same_v<ours::gboolean, ::gboolean>);
static_assert(std::is_same_v<ours::GType, ::GType>);
static_assert(std::is_same_v<ours::Window, ::Window>);
static_assert(std::is_same_v<ours::Time, ::Time>);
static_assert(std::is_same_v<ours::Atom, ::Atom>);
static_assert(std::is_same_v<ours::Cursor, ::Cursor>);
// Callback typedefs are function pointer types, so they are compared after being mapped through
// real.
static_assert(std::is_same_v<real<ours::GdkFilterFunc>::type, ::GdkFilterFunc>);
static_assert(std::is_same_v<real<ours::GCallback>::type, ::GCallback>);
static_assert(std::is_same_v<real<ours::GClosureNotify>::type, ::GClosureNotify>);
static_assert(std::is_same_v<real<ours::GDestroyNotify>::type, ::GDestroyNotify>);
static_assert(std::is_same_v<real<ours::GAsyncReadyCallback>::type, ::GAsyncReadyCallback>);
static_assert(std::is_same_v<real<ours::GSourceFunc>::type, ::GSourceFunc>);
static_assert(std::is_same_v<real<ours::GUnixFDSourceFunc>::type, ::GUnixFDSourceFunc>);
static_assert(std::is_same_v<real<ours::WebKitURISchemeRequestCallback>::type,
                             ::WebKitURISchemeRequestCallback>);

// Enumerations: the same size and the same values.
#define NIVORA_SAME_VALUE(name)                                                                    \
    static_assert(static_cast<long>(ours::name) == static_cast<long>(::name), #name);
// Both sides are cast to long, so ours may be an integer constant while the real one is an
// enumerator. The name is the message of the failing assertion.
NIVORA_SAME_VALUE(G_CONNECT_DEFAULT)
NIVORA_SAME_VALUE(GDK_GRAVITY_NORTH_WEST)
NIVORA_SAME_VALUE(GTK_FILE_CHOOSER_ACTION_SAVE)
NIVORA_SAME_VALUE(GTK_RESPONSE_ACCEPT)
NIVORA_SAME_VALUE(GTK_RESPONSE_CANCEL)
NIVORA_SAME_VALUE(G_CONNECT_AFTER)
NIVORA_SAME_VALUE(GTK_WINDOW_TOPLEVEL)
NIVORA_SAME_VALUE(GTK_WINDOW_POPUP)
NIVORA_SAME_VALUE(SOUP_MESSAGE_HEADERS_RESPONSE)
NIVORA_SAME_VALUE(WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER)
NIVORA_SAME_VALUE(WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER)
NIVORA_SAME_VALUE(WEBKIT_USER_CONTENT_INJECT_TOP_FRAME)
NIVORA_SAME_VALUE(WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START)
NIVORA_SAME_VALUE(WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION)
NIVORA_SAME_VALUE(WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
NIVORA_SAME_VALUE(G_IO_IN)
NIVORA_SAME_VALUE(G_IO_PRI)
NIVORA_SAME_VALUE(G_IO_OUT)
NIVORA_SAME_VALUE(G_IO_ERR)
NIVORA_SAME_VALUE(G_IO_HUP)
NIVORA_SAME_VALUE(G_IO_NVAL)
#undef NIVORA_SAME_VALUE
static_assert(sizeof(ours::GIOCondition) == sizeof(::GIOCondition));
// These must be the GSourceFunc return values that remove a source or keep it running.
static_assert(ours::g_source_done == G_SOURCE_REMOVE);
static_assert(ours::g_source_again == G_SOURCE_CONTINUE);
// Only the size is checked for this enum, which is passed by value in the declared signatures.
static_assert(sizeof(ours::WebKitPolicyDecisionType) == sizeof(::WebKitPolicyDecisionType));
// Xlib constants are macros, so they are compared as plain integers with no mapping.
static_assert(ours::x_revert_to_parent == RevertToParent);
static_assert(ours::x_current_time == CurrentTime);
static_assert(ours::x_key_press == KeyPress);
static_assert(ours::x_key_release == KeyRelease);
static_assert(ours::x_focus_out == FocusOut);
static_assert(ours::x_generic_event == GenericEvent);
static_assert(ours::x_key_press_mask == KeyPressMask);
static_assert(ours::x_key_release_mask == KeyReleaseMask);
static_assert(ours::x_shift_mask == ShiftMask);
static_assert(ours::x_mod1_mask == Mod1Mask);
static_assert(ours::x_button_release_mask == ButtonReleaseMask);
static_assert(ours::x_pointer_motion_mask == PointerMotionMask);
static_assert(ours::x_grab_mode_async == GrabModeAsync);
static_assert(ours::x_grab_success == GrabSuccess);
static_assert(ours::x_notify_grab == NotifyGrab);
static_assert(ours::x_notify_ungrab == NotifyUngrab);
static_assert(ours::x_notify_inferior == NotifyInferior);
static_assert(ours::x_notify_pointer == NotifyPointer);
// XInput2 constants, for the device selection and the raw and focus events.
static_assert(ours::xi_all_master_devices == XIAllMasterDevices);
static_assert(ours::xi_raw_button_release == XI_RawButtonRelease);
static_assert(ours::xi_raw_motion == XI_RawMotion);
static_assert(ours::xi_focus_out == XI_FocusOut);
// The same x_notify_grab and x_notify_ungrab are also held equal to the XInput2 names, so one
// constant of ours serves both the core and the XInput2 focus events.
static_assert(ours::x_notify_grab == XINotifyGrab);
static_assert(ours::x_notify_ungrab == XINotifyUngrab);
static_assert(ours::xi_notify_passive_grab == XINotifyPassiveGrab);
static_assert(ours::xi_notify_passive_ungrab == XINotifyPassiveUngrab);
// GDK_FILTER_CONTINUE is cast to int, so ours may be a plain int constant.
static_assert(ours::GDK_FILTER_CONTINUE == static_cast<int>(::GDK_FILTER_CONTINUE));

// The event layouts we read and fill: the same size and every member at the same place.
#define NIVORA_SAME_MEMBER(type, member)                                                           \
    static_assert(offsetof(ours::type, member) == offsetof(::type, member) &&                      \
                      sizeof(ours::type::member) == sizeof(::type::member),                        \
                  #type "." #member);
// The size is checked first, then each listed member's offset and size. A member that keeps its
// place and size but changes its type still passes, and unlisted members are not checked.
static_assert(sizeof(ours::GdkRectangle) == sizeof(::GdkRectangle));
NIVORA_SAME_MEMBER(GdkRectangle, x)
NIVORA_SAME_MEMBER(GdkRectangle, y)
NIVORA_SAME_MEMBER(GdkRectangle, width)
NIVORA_SAME_MEMBER(GdkRectangle, height)
static_assert(sizeof(ours::XEvent) == sizeof(::XEvent));
// XAnyEvent is read through XEvent, so both sizes must match as well as the shared members.
static_assert(sizeof(ours::XAnyEvent) == sizeof(::XAnyEvent));
NIVORA_SAME_MEMBER(XAnyEvent, type)
NIVORA_SAME_MEMBER(XAnyEvent, window)
static_assert(sizeof(ours::XKeyEvent) == sizeof(::XKeyEvent));
NIVORA_SAME_MEMBER(XKeyEvent, type)
NIVORA_SAME_MEMBER(XKeyEvent, send_event)
NIVORA_SAME_MEMBER(XKeyEvent, display)
NIVORA_SAME_MEMBER(XKeyEvent, window)
NIVORA_SAME_MEMBER(XKeyEvent, root)
NIVORA_SAME_MEMBER(XKeyEvent, subwindow)
NIVORA_SAME_MEMBER(XKeyEvent, time)
NIVORA_SAME_MEMBER(XKeyEvent, x)
NIVORA_SAME_MEMBER(XKeyEvent, y_root)
NIVORA_SAME_MEMBER(XKeyEvent, state)
NIVORA_SAME_MEMBER(XKeyEvent, keycode)
NIVORA_SAME_MEMBER(XKeyEvent, same_screen)
static_assert(sizeof(ours::XFocusChangeEvent) == sizeof(::XFocusChangeEvent));
NIVORA_SAME_MEMBER(XFocusChangeEvent, window)
NIVORA_SAME_MEMBER(XFocusChangeEvent, mode)
NIVORA_SAME_MEMBER(XFocusChangeEvent, detail)
static_assert(sizeof(ours::XGenericEventCookie) == sizeof(::XGenericEventCookie));
NIVORA_SAME_MEMBER(XGenericEventCookie, extension)
NIVORA_SAME_MEMBER(XGenericEventCookie, evtype)
NIVORA_SAME_MEMBER(XGenericEventCookie, data)
static_assert(sizeof(ours::XIEventMask) == sizeof(::XIEventMask));
NIVORA_SAME_MEMBER(XIEventMask, deviceid)
NIVORA_SAME_MEMBER(XIEventMask, mask_len)
NIVORA_SAME_MEMBER(XIEventMask, mask)
static_assert(sizeof(ours::XIRawEvent) == sizeof(::XIRawEvent));
NIVORA_SAME_MEMBER(XIRawEvent, evtype)
NIVORA_SAME_MEMBER(XIRawEvent, detail)
NIVORA_SAME_MEMBER(XIRawEvent, valuators)
NIVORA_SAME_MEMBER(XIRawEvent, raw_values)
NIVORA_SAME_MEMBER(XIEnterEvent, evtype)
NIVORA_SAME_MEMBER(XIEnterEvent, detail)
NIVORA_SAME_MEMBER(XIEnterEvent, event)
NIVORA_SAME_MEMBER(XIEnterEvent, mode)
static_assert(offsetof(ours::XIValuatorState, mask) == offsetof(::XIValuatorState, mask));
static_assert(offsetof(ours::XIValuatorState, values) == offsetof(::XIValuatorState, values));
#undef NIVORA_SAME_MEMBER

// Every function of the list, exactly as the headers declare it.
#define NIVORA_SAME_SIGNATURE(library, result, name, parameters)                                   \
    static_assert(std::is_same_v<real<decltype(ours::GtkApi::name)>::type, decltype(&::name)>,     \
                  #name);
// NIVORA_GTK_FUNCTIONS calls the macro once per function with library, result, name and
// parameters, and only name is used here. The GtkApi member's type, mapped through real, must
// equal the type of &::name from the headers. For example, a member declared as void
// (*)(ours::GtkWidget*) maps to void (*)(::GtkWidget*), so a new entry in the list is checked with
// no change to this file.
NIVORA_GTK_FUNCTIONS(NIVORA_SAME_SIGNATURE)
#undef NIVORA_SAME_SIGNATURE

} // namespace
