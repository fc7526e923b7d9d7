// DPI on Win32 (Wine): a window's DPI, the thread's awareness by name, and a scope that runs the
// thread with a window's awareness and puts the previous one back.
#include "platform/windows/win32_dpi.h"

#include <gtest/gtest.h>

using namespace nivora::platform::win32;

namespace {

using SetContext = DPI_AWARENESS_CONTEXT(WINAPI*)(DPI_AWARENESS_CONTEXT);

// Checks the win32 DPI helpers under Wine by switching the thread's awareness directly through
// SetThreadDpiAwarenessContext, looked up at run time in user32, and by making one window in each
// awareness. The thread's original context is kept from the first switch and put back at the end.
// DpiAwarenessScope is checked nested: each scope runs the thread in its window's awareness and
// puts the previous one back at its end. A null window switches nothing.
SetContext set_thread_context() {
    return reinterpret_cast<SetContext>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetThreadDpiAwarenessContext")));
}

// A window keeps the awareness the thread had when the window was created.
HWND make_window() {
    return CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                           nullptr, nullptr);
}

} // namespace

TEST(Win32Dpi, WindowDpiAndTheAwarenessOfEachWindowsThread) {
    const SetContext set = set_thread_context();
    ASSERT_NE(set, nullptr);
    // set returns the previous context, which is kept so it can be put back at the end.
    const DPI_AWARENESS_CONTEXT original = set(DPI_AWARENESS_CONTEXT_UNAWARE);
    const HWND unaware = make_window();
    // Per-monitor version 1: Wine knows no version 2.
    set(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE);
    const HWND per_monitor = make_window();
    EXPECT_EQ(thread_awareness_name(), "per_monitor");

    // The unaware window reports the 96 DPI baseline; a null window has no DPI at all.
    EXPECT_EQ(window_dpi(unaware), 96u);
    EXPECT_FALSE(window_dpi(nullptr).has_value());

    {
        DpiAwarenessScope scope(unaware);
        EXPECT_TRUE(scope.switched());
        EXPECT_EQ(thread_awareness_name(), "unaware");
        {
            DpiAwarenessScope inner(per_monitor);
            EXPECT_EQ(thread_awareness_name(), "per_monitor");
        }
        EXPECT_EQ(thread_awareness_name(), "unaware");
    }
    EXPECT_EQ(thread_awareness_name(), "per_monitor");

    // No window, nothing switched.
    {
        DpiAwarenessScope scope(nullptr);
        EXPECT_FALSE(scope.switched());
        EXPECT_EQ(thread_awareness_name(), "per_monitor");
    }

    const struct {
        DPI_AWARENESS_CONTEXT context;
        const char* name;
    } names[] = {
        {DPI_AWARENESS_CONTEXT_UNAWARE, "unaware"},
        {DPI_AWARENESS_CONTEXT_SYSTEM_AWARE, "system_aware"},
        {DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE, "per_monitor"},
    };
    // Each context set on the thread must read back under its own name.
    for (const auto& c : names) {
        set(c.context);
        EXPECT_EQ(thread_awareness_name(), c.name);
    }
    DestroyWindow(unaware);
    DestroyWindow(per_monitor);
    set(original);
}
