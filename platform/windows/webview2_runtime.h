// Finding and starting the WebView2 runtime without the SDK's loader DLL (not part of Windows,
// and its static library does not link with mingw): the installed Evergreen runtime's version
// and folder come from the registry, machine-wide and per user, the newest compatible one wins,
// and its embedded browser DLL creates the environment.
#pragma once

#include "framework/result.h"
#include "platform/windows/webview2_abi.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace nivora::platform::webview2_runtime {

inline constexpr const char* not_found_error = "WebView2 runtime not found";

using Version = std::array<unsigned, 4>;

// "120.0.2210.91" -> {120, 0, 2210, 91}; none unless four dot-separated numbers.
std::optional<Version> parse_version(std::wstring_view text);

// The oldest runtime with every interface the backend needs (ICoreWebView2Controller3 came
// with 86.0.616.0); older ones are passed over.
inline constexpr Version minimum_version = {86, 0, 616, 0};

struct Installation {
    Version version{};
    std::wstring folder;      // the version's folder (holds EBWebView\)
    std::wstring browser_dll; // <folder>\EBWebView\x64\EmbeddedBrowserWebView.dll
    bool per_user = false;
    bool fixed = false; // a fixed-version runtime folder, not an installed runtime
};

// Where a fixed-version runtime may be put: a folder of this name beside the plug-in.
inline constexpr const wchar_t* fixed_folder_name = L"WebView2";

// A fixed-version runtime in that folder (its EBWebView\x64\EmbeddedBrowserWebView.dll present);
// it is preferred to an installed one, since someone put it there on purpose.
std::optional<Installation> fixed_beside_plugin();

// What the registry lists, compatible or not, in the order read (machine-wide, then per user).
std::vector<Installation> registered_installations();

// The newest installation at or above the minimum version whose DLL exists.
std::optional<Installation> choose(const std::vector<Installation>& installations);

struct Entry {
    webview2::CreateEnvironmentFunction create_environment = nullptr;
    int runtime_type = 0; // the entry point's: 0 installed, 1 fixed-version folder
};

// The runtime `load` would use, fixed-version folder first; none when there is none.
std::optional<Installation> find();

// [main thread] Loads the chosen runtime's DLL (kept loaded for the process's life: the engine's
// threads may outlive any one view) and returns its creation entry point.
Result<Entry> load();

} // namespace nivora::platform::webview2_runtime
