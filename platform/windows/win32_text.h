// Our text is UTF-8; Win32's W functions take UTF-16. Conversions both ways, and a Win32 error
// code as the system's own description of it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace nivora::platform::win32 {

// Invalid UTF-8 sequences become U+FFFD.
std::wstring to_wide(std::string_view text);
// Unpaired surrogates become U+FFFD.
std::string to_utf8(std::wstring_view text);

// "<system description> (error <code>)", e.g. "Access is denied. (error 5)".
std::string error_text(std::uint32_t code);
// error_text of GetLastError(); read it before any other call can change it.
std::string last_error_text();

} // namespace nivora::platform::win32
