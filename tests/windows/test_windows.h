// Real windows for the Win32 tests (Wine's null display driver keeps them off any screen): a
// host's top-level window with a control and the plug-in's parent window, the editor inside
// that, and another application's window. Every window's own procedure records what reaches it.
#pragma once

#include "platform/windows/windows_api.h"

#include <vector>

namespace nivora::windows_test {

struct ReceivedMessage {
    HWND window;
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
};

class TestWindows {
  public:
    TestWindows();
    ~TestWindows();
    TestWindows(const TestWindows&) = delete;
    TestWindows& operator=(const TestWindows&) = delete;

    HWND host = nullptr;    // the host's top-level window
    HWND control = nullptr; // a control of the host, beside the plug-in's window
    HWND parent = nullptr;  // the window the host gives the plug-in
    HWND editor = nullptr;  // the editor's window inside it
    HWND other = nullptr;   // another application's top-level window

    // What the windows' own procedure received, oldest first (all windows of this object).
    static std::vector<ReceivedMessage>& received();
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    // Messages of `message` that reached `window`'s own procedure.
    static int count(HWND window, UINT message);
    // Dispatches every message waiting for this thread.
    static void pump();
};

} // namespace nivora::windows_test
