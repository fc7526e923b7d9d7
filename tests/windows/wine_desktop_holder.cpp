// Started by the Windows suite before ctest, with stdio on /dev/null, never by a test. Its hidden
// window opens Wine's desktop, so the desktop process starts with this program's stdio rather
// than with a test's (ctest waits for every holder of a test's output to let go, and the desktop
// process lingers after its last window), and keeps the desktop up until the suite ends Wine.
// Writes the file named by its argument once the desktop is up.
#include "platform/windows/windows_api.h"

#include <fstream>

int main(int argc, char** argv) {
    const HWND window = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                        nullptr, nullptr);
    if (window == nullptr) return 1;
    if (argc > 1) std::ofstream(argv[1]) << "up\n";
    // Bounded, in case nobody ends Wine: half an hour.
    SetTimer(nullptr, 0, 30 * 60 * 1000, nullptr);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (message.message == WM_TIMER) break;
        DispatchMessageW(&message);
    }
    DestroyWindow(window);
    return 0;
}
