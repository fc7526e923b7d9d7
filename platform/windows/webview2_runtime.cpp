/*
 * Finds a WebView2 runtime and loads its browser DLL to reach the environment-creation export. A
 * fixed runtime folder beside the plug-in is tried first. Otherwise the machine-wide and per-user
 * installations recorded by the updater are read, those below minimum_version or without the DLL
 * on disk are dropped, and the highest version wins. load() then loads the chosen DLL under a
 * mutex into a path-keyed cache shared by all calls, and looks up the export.
 */
#if defined(_WIN32)

#include "platform/windows/webview2_runtime.h"

#include "platform/windows/win32_text.h"

#include <map>
#include <mutex>

namespace nivora::platform::webview2_runtime {
namespace {

// The updater's keys: "pv" under Clients is the installed version, "EBWebView" under ClientState
// the version's folder. Machine-wide installs write the 32-bit view of the registry.
std::wstring client_key(const wchar_t* branch) {
    return std::wstring(L"SOFTWARE\\Microsoft\\EdgeUpdate\\") + branch + L"\\" +
           webview2::runtime_client_id;
}

// Returns nullopt when the key cannot be opened, the value is absent or not REG_SZ/REG_EXPAND_SZ,
// or it is still too large after one resize. REG_EXPAND_SZ text is returned unexpanded.
std::optional<std::wstring> read_string(HKEY root, const std::wstring& key, const wchar_t* name,
                                        REGSAM view) {
    HKEY opened = nullptr;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_QUERY_VALUE | view, &opened) != ERROR_SUCCESS)
        return std::nullopt;
    std::wstring value(MAX_PATH, L'\0');
    std::optional<std::wstring> result;
    for (int attempt = 0; attempt < 2; ++attempt) {
        DWORD type = 0;
        // On input this is the buffer size in bytes. On ERROR_MORE_DATA the call replaces it with
        // the size needed.
        DWORD bytes = static_cast<DWORD>(value.size() * sizeof(wchar_t));
        const LSTATUS status = RegQueryValueExW(opened, name, nullptr, &type,
                                                reinterpret_cast<BYTE*>(value.data()), &bytes);
        if (status == ERROR_MORE_DATA) {
            // The division rounds down, so the extra character covers an odd byte count. If the
            // second attempt also reports more data, the loop ends with no result.
            value.resize(bytes / sizeof(wchar_t) + 1);
            continue;
        }
        if (status == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ)) {
            value.resize(bytes / sizeof(wchar_t));
            while (!value.empty() && value.back() == L'\0')
                value.pop_back();
            result = value;
        }
        break;
    }
    RegCloseKey(opened);
    return result;
}

std::wstring last_component(std::wstring path) {
    while (!path.empty() && (path.back() == L'\\' || path.back() == L'/'))
        path.pop_back();
    const auto slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

bool file_exists(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Declared ahead because read_installation builds on it.
Installation in_folder(std::wstring folder);

// Fails when the folder value is missing or empty, or when neither "pv" nor the folder's last
// component parses as a version.
std::optional<Installation> read_installation(HKEY root, REGSAM view, bool per_user) {
    const auto folder = read_string(root, client_key(L"ClientState"), L"EBWebView", view);
    if (!folder || folder->empty()) return std::nullopt;
    // "pv" is the documented version; the folder's own name says the same where it is missing.
    const auto listed = read_string(root, client_key(L"Clients"), L"pv", view);
    auto version = listed ? parse_version(*listed) : std::nullopt;
    if (!version) version = parse_version(last_component(*folder));
    if (!version) return std::nullopt;
    Installation found = in_folder(*folder);
    found.version = *version;
    found.per_user = per_user;
    return found;
}

Installation in_folder(std::wstring folder) {
    while (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/'))
        folder.pop_back();
    Installation found;
    found.folder = folder;
    // The DLL path always points into the x64 subfolder of the runtime folder.
    found.browser_dll = folder + L"\\EBWebView\\x64\\EmbeddedBrowserWebView.dll";
    return found;
}

// The folder of the module this code is in (the plug-in), without a trailing separator.
std::optional<std::wstring> plugin_folder() {
    HMODULE self = nullptr;
    // Passing a function's address finds the module containing this code. Keeping the reference
    // count unchanged means no FreeLibrary is owed.
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&plugin_folder), &self)) {
        return std::nullopt;
    }
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(self, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return std::nullopt;
        // A result equal to the buffer size means the path was truncated, so the buffer doubles
        // and the call repeats.
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    const auto slash = path.find_last_of(L"\\/");
    if (slash == std::wstring::npos) return std::nullopt;
    return path.substr(0, slash);
}

std::mutex loaded_mutex;
// Every runtime DLL loaded so far, by path: loaded once and never freed.
std::map<std::wstring, HMODULE>& loaded_modules() {
    static std::map<std::wstring, HMODULE> modules;
    return modules;
}

} // namespace

// Accepts exactly four dot-separated decimal parts, each fitting in 32 bits. For example,
// "120.0.2210.91" gives {120,0,2210,91}. "1.2.3" fails on the part count, "1..2.3" fails at the
// second dot, and a sign, space or fifth part also fails.
std::optional<Version> parse_version(std::wstring_view text) {
    Version version{};
    std::size_t part = 0;
    bool digits = false;
    unsigned long long value = 0;
    for (const wchar_t c : text) {
        if (c >= L'0' && c <= L'9') {
            value = value * 10 + static_cast<unsigned>(c - L'0');
            // The check runs after every digit, so the 64-bit accumulator cannot overflow before
            // the part is rejected.
            if (value > 0xffffffffULL) return std::nullopt;
            digits = true;
        } else if (c == L'.' && digits && part < 3) {
            version[part++] = static_cast<unsigned>(value);
            value = 0;
            digits = false;
        } else {
            return std::nullopt;
        }
    }
    if (!digits || part != 3) return std::nullopt;
    version[3] = static_cast<unsigned>(value);
    return version;
}

std::vector<Installation> registered_installations() {
    std::vector<Installation> found;
    // The machine-wide install is read from the 32-bit registry view and pushed first, which is
    // what lets choose() favour it on ties. The per-user install is read from the default view.
    if (auto machine = read_installation(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, false))
        found.push_back(std::move(*machine));
    if (auto user = read_installation(HKEY_CURRENT_USER, 0, true))
        found.push_back(std::move(*user));
    return found;
}

std::optional<Installation> choose(const std::vector<Installation>& installations) {
    const Installation* best = nullptr;
    for (const Installation& candidate : installations) {
        if (candidate.version < minimum_version || !file_exists(candidate.browser_dll)) continue;
        // Ties keep the first: the machine-wide one.
        if (best == nullptr || best->version < candidate.version) best = &candidate;
    }
    if (best == nullptr) return std::nullopt;
    // Returns a copy, so the result does not point into the caller's vector.
    return *best;
}

std::optional<Installation> fixed_beside_plugin() {
    const auto folder = plugin_folder();
    if (!folder) return std::nullopt;
    Installation found = in_folder(*folder + L"\\" + fixed_folder_name);
    if (!file_exists(found.browser_dll)) return std::nullopt;
    found.fixed = true;
    return found;
}

std::optional<Installation> find() {
    // A fixed runtime beside the plug-in wins even over a newer registered one, and it is not
    // checked against minimum_version.
    if (auto fixed = fixed_beside_plugin()) return fixed;
    return choose(registered_installations());
}

Result<Entry> load() {
    using LoadResult = Result<Entry>;
    const auto chosen = find();
    if (!chosen) return LoadResult::failure(not_found_error);

    std::lock_guard lock(loaded_mutex);
    // operator[] inserts a null handle for a new path. If loading then fails, that null entry
    // stays, and the next call tries again.
    HMODULE& module = loaded_modules()[chosen->browser_dll];
    if (module == nullptr) {
        // Its own dependencies sit beside it, not beside the host.
        module =
            LoadLibraryExW(chosen->browser_dll.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        if (module == nullptr) {
            return LoadResult::failure("could not load the WebView2 runtime " +
                                       win32::to_utf8(chosen->browser_dll) + ": " +
                                       win32::last_error_text());
        }
    }
    // The export is looked up on every call, including when the module came from the cache.
    auto* entry = reinterpret_cast<webview2::CreateEnvironmentFunction>(
        reinterpret_cast<void*>(GetProcAddress(module, webview2::create_environment_export)));
    if (entry == nullptr) {
        return LoadResult::failure("the WebView2 runtime " + win32::to_utf8(chosen->browser_dll) +
                                   " has no " + webview2::create_environment_export);
    }
    // The second field is 1 for a fixed runtime beside the plug-in and 0 for a registered one.
    return Entry{entry, chosen->fixed ? 1 : 0};
}

} // namespace nivora::platform::webview2_runtime

#endif
