/*
 * Builds real windows for the Win32 tests from one window class whose procedure appends every
 * message it receives to a process-wide list before default handling. The constructor clears that
 * list and creates the host with a control and the plug-in's parent, the editor inside the parent,
 * and a separate top-level window. count reads the list, and pump dispatches whatever this
 * thread's queue holds.
 */
#include "tests/windows/test_windows.h"

namespace nivora::windows_test {
namespace {

constexpr wchar_t class_name[] = L"NivoraTestWindow";

// Registers the class once per process through the static's initialiser, so each later TestWindows
// reuses it.
void register_class() {
    static const bool registered = [] {
        WNDCLASSW window_class{};
        window_class.lpfnWndProc = &TestWindows::procedure;
        window_class.hInstance = GetModuleHandleW(nullptr);
        window_class.lpszClassName = class_name;
        return RegisterClassW(&window_class) != 0;
    }();
    (void)registered;
}

HWND make(HWND parent, DWORD style, int x, int y, int width, int height) {
    return CreateWindowExW(0, class_name, L"", style, x, y, width, height, parent, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
}

} // namespace

TestWindows::TestWindows() {
    register_class();
    received().clear();
    host = make(nullptr, WS_OVERLAPPEDWINDOW, 40, 30, 800, 600);
    control = make(host, WS_CHILD | WS_VISIBLE, 0, 0, 100, 20);
    parent = make(host, WS_CHILD | WS_VISIBLE, 50, 60, 600, 400);
    editor = make(parent, WS_CHILD | WS_VISIBLE, 0, 0, 600, 400);
    other = make(nullptr, WS_OVERLAPPEDWINDOW, 200, 200, 300, 200);
}

// Destroying host also destroys its child windows; pump then dispatches what the destruction left
// queued.
TestWindows::~TestWindows() {
    DestroyWindow(other);
    DestroyWindow(host);
    pump();
}

std::vector<ReceivedMessage>& TestWindows::received() {
    static std::vector<ReceivedMessage> messages;
    return messages;
}

LRESULT CALLBACK TestWindows::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    received().push_back({window, message, wparam, lparam});
    return DefWindowProcW(window, message, wparam, lparam);
}

int TestWindows::count(HWND window, UINT message) {
    int found = 0;
    for (const ReceivedMessage& m : received())
        found += m.window == window && m.message == message;
    return found;
}

void TestWindows::pump() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

} // namespace nivora::windows_test
