/*
 * Looks up user32's DPI functions once, by name, on the already loaded module. Each public
 * function answers nothing, answers "unknown" or does nothing when a function is missing.
 * `window_dpi` and `system_dpi` wrap the DPI queries. The awareness names come from comparing a
 * context with five known ones through AreDpiAwarenessContextsEqual. `DpiAwarenessScope` sets the
 * thread's context to the window's and restores the previous one when destroyed.
 */
#if defined(_WIN32)

#include "platform/windows/win32_dpi.h"

namespace nivora::platform::win32 {
namespace {

using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
using GetDpiForSystemFn = UINT(WINAPI*)();
using GetWindowContextFn = DPI_AWARENESS_CONTEXT(WINAPI*)(HWND);
using GetThreadContextFn = DPI_AWARENESS_CONTEXT(WINAPI*)();
using SetThreadContextFn = DPI_AWARENESS_CONTEXT(WINAPI*)(DPI_AWARENESS_CONTEXT);
using ContextsEqualFn = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT, DPI_AWARENESS_CONTEXT);

// user32's DPI functions, looked up once.
struct DpiFunctions {
    GetDpiForWindowFn get_dpi_for_window = nullptr;
    GetDpiForSystemFn get_dpi_for_system = nullptr;
    GetWindowContextFn get_window_context = nullptr;
    GetThreadContextFn get_thread_context = nullptr;
    SetThreadContextFn set_thread_context = nullptr;
    ContextsEqualFn contexts_equal = nullptr;
};

// A null module, or a name GetProcAddress cannot find, yields a null function pointer.
template <class F>
F lookup(HMODULE module, const char* name) {
    // FARPROC to the function's own type: the usual way to use GetProcAddress.
    return module != nullptr
               ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)))
               : nullptr;
}

const DpiFunctions& functions() {
    // A function-local static is initialized once, the first time any caller asks.
    // GetModuleHandleW finds user32 only if it is already loaded; otherwise every field stays
    // null.
    static const DpiFunctions found = [] {
        const HMODULE user32 = GetModuleHandleW(L"user32.dll");
        DpiFunctions f;
        f.get_dpi_for_window = lookup<GetDpiForWindowFn>(user32, "GetDpiForWindow");
        f.get_dpi_for_system = lookup<GetDpiForSystemFn>(user32, "GetDpiForSystem");
        f.get_window_context = lookup<GetWindowContextFn>(user32, "GetWindowDpiAwarenessContext");
        f.get_thread_context = lookup<GetThreadContextFn>(user32, "GetThreadDpiAwarenessContext");
        f.set_thread_context = lookup<SetThreadContextFn>(user32, "SetThreadDpiAwarenessContext");
        f.contexts_equal = lookup<ContextsEqualFn>(user32, "AreDpiAwarenessContextsEqual");
        return f;
    }();
    return found;
}

std::string awareness_name(DPI_AWARENESS_CONTEXT context) {
    const auto equal = functions().contexts_equal;
    // A missing comparison function or a null context gives "unknown" without comparing anything.
    if (context == nullptr || equal == nullptr) return "unknown";
    const struct {
        DPI_AWARENESS_CONTEXT context;
        const char* name;
    } names[] = {
        {DPI_AWARENESS_CONTEXT_UNAWARE, "unaware"},
        {DPI_AWARENESS_CONTEXT_UNAWARE_GDISCALED, "unaware_gdiscaled"},
        {DPI_AWARENESS_CONTEXT_SYSTEM_AWARE, "system_aware"},
        {DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE, "per_monitor"},
        {DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2, "per_monitor_v2"},
    };
    // Each context goes through the system's comparison, not pointer equality; the first entry
    // that matches names it.
    for (const auto& known : names) {
        if (equal(context, known.context)) return known.name;
    }
    return "unknown";
}

} // namespace

std::optional<unsigned> window_dpi(HWND window) {
    const auto get = functions().get_dpi_for_window;
    if (get == nullptr) return std::nullopt;
    const UINT dpi = get(window);
    // An answer of 0 becomes none, so callers use their own fallback: the menu uses 96.
    if (dpi == 0) return std::nullopt;
    return dpi;
}

std::optional<unsigned> system_dpi() {
    const auto get = functions().get_dpi_for_system;
    if (get == nullptr) return std::nullopt;
    // The answer is returned unchecked, 0 included.
    return get();
}

std::string thread_awareness_name() {
    const auto get = functions().get_thread_context;
    return get != nullptr ? awareness_name(get()) : "unknown";
}

std::string window_awareness_name(HWND window) {
    const auto get = functions().get_window_context;
    return get != nullptr ? awareness_name(get(window)) : "unknown";
}

DpiAwarenessScope::DpiAwarenessScope(HWND window) {
    const DpiFunctions& f = functions();
    // Without these functions nothing is switched: `previous_` stays null, `switched()` is false
    // and the destructor restores nothing.
    if (f.get_window_context == nullptr || f.set_thread_context == nullptr) return;
    const DPI_AWARENESS_CONTEXT wanted = f.get_window_context(window);
    if (wanted == nullptr) return;
    // SetThreadDpiAwarenessContext returns the old context, or null when it fails. Only a failed
    // per-monitor v2 switch is retried with v1, and `previous_` then comes from that retry.
    previous_ = f.set_thread_context(wanted);
    if (previous_ == nullptr && f.contexts_equal != nullptr &&
        f.contexts_equal(wanted, DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2)) {
        previous_ = f.set_thread_context(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE);
    }
}

DpiAwarenessScope::~DpiAwarenessScope() {
    // Restores only a context this scope itself replaced.
    if (previous_ != nullptr) functions().set_thread_context(previous_);
}

} // namespace nivora::platform::win32

#endif
