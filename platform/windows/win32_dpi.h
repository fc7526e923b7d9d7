// DPI on Win32: a window's DPI, the calling thread's DPI awareness by name, and switching the
// thread to a window's awareness for the length of a scope. The functions came with Windows 10
// (and Wine lacks some in places), so they are looked up at run time, never imported: without
// them a window counts as 96 DPI and the thread's awareness stays as it is.
#pragma once

#include "platform/windows/windows_api.h"

#include <optional>
#include <string>

namespace nivora::platform::win32 {

// [any thread] GetDpiForWindow; nothing when it answers 0 or is missing.
std::optional<unsigned> window_dpi(HWND window);

// [any thread] GetDpiForSystem; nothing when it is missing.
std::optional<unsigned> system_dpi();

// [any thread] The calling thread's DPI awareness context: "unaware", "unaware_gdiscaled",
// "system_aware", "per_monitor", "per_monitor_v2" or "unknown".
std::string thread_awareness_name();
// [any thread] The same name for the context `window` was created with.
std::string window_awareness_name(HWND window);

// Runs the calling thread with `window`'s DPI awareness context until the scope ends, then puts
// the previous context back (also when the scope is left by an exception). Where the window's
// own context cannot be set, per-monitor awareness version 2 falls back to version 1.
class DpiAwarenessScope {
  public:
    explicit DpiAwarenessScope(HWND window);
    ~DpiAwarenessScope();
    DpiAwarenessScope(const DpiAwarenessScope&) = delete;
    DpiAwarenessScope& operator=(const DpiAwarenessScope&) = delete;

    // Whether the thread runs with a context the scope set.
    bool switched() const { return previous_ != nullptr; }

  private:
    DPI_AWARENESS_CONTEXT previous_ = nullptr;
};

} // namespace nivora::platform::win32
