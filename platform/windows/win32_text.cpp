/*
 * Converts text between UTF-8 and UTF-16 with the Win32 code-page functions, and turns system
 * error codes into text. Each conversion calls the API twice: once with no buffer to learn the
 * length, then again to fill a string of exactly that length. error_text uses to_utf8 to bring the
 * system's message back into UTF-8.
 */
#if defined(_WIN32)

#include "platform/windows/win32_text.h"

#include "platform/windows/windows_api.h"

namespace nivora::platform::win32 {

std::wstring to_wide(std::string_view text) {
    // Empty input returns an empty string without calling the API.
    if (text.empty()) return {};
    const int size =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    // The input length is passed explicitly rather than as -1, so the size counts only converted
    // characters and no terminator is added.
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
    return wide;
}

std::string to_utf8(std::wstring_view text) {
    if (text.empty()) return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(), size,
                        nullptr, nullptr);
    return narrow;
}

std::string error_text(std::uint32_t code) {
    wchar_t* buffer = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and writes its address
    // into buffer, which is why its address is cast to the pointer type. The buffer is then
    // released with LocalFree.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring description =
        length > 0 && buffer != nullptr ? std::wstring(buffer, length) : std::wstring();
    if (buffer != nullptr) LocalFree(buffer);
    // The system's texts end with a line break.
    while (!description.empty() && (description.back() == L'\n' || description.back() == L'\r' ||
                                    description.back() == L' ')) {
        description.pop_back();
    }
    std::string text = to_utf8(description);
    // A code with no system text leaves text empty, so the result is just "(error 1234)" with no
    // leading space.
    if (!text.empty()) text += ' ';
    return text + "(error " + std::to_string(code) + ")";
}

std::string last_error_text() {
    return error_text(GetLastError());
}

} // namespace nivora::platform::win32

#endif
