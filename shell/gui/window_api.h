// The window system the editor embeds into on this platform, and the texts that name it.
#pragma once

#include <clap/all.h>
#include <cstdint>
#include <optional>

namespace nivora::shell::gui {

#if defined(_WIN32)
inline constexpr const char* window_api = CLAP_WINDOW_API_WIN32;
inline constexpr const char* no_parent_window_error = "Host did not provide a Win32 parent window";
inline constexpr const char* null_parent_window_error = "Host provided a null Win32 parent window";
#else
inline constexpr const char* window_api = CLAP_WINDOW_API_X11;
inline constexpr const char* no_parent_window_error = "Host did not provide an X11 parent window";
inline constexpr const char* null_parent_window_error = "Host provided a null X11 parent window";
#endif

// The native handle of a host window of this platform's api (0 for a null handle), or nothing
// when the window is missing or of another api.
std::optional<std::uintptr_t> native_parent_handle(const clap_window_t* window);

} // namespace nivora::shell::gui
