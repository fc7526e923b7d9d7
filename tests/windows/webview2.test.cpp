// The WebView2 editor under Wine: our declarations of the COM interface against the published
// slots and ids, the runtime's discovery in the registry, and the real nivora.clap driven through
// the test host against a stand-in runtime (tests/windows/webview2_stand_in) that the registry
// points at: which calls reach the runtime and in what order, the document's messages and
// requests, accelerator keys, and every reference given back.
#include "platform/web_view.h"
#include "platform/windows/webview2_abi.h"
#include "platform/windows/webview2_runtime.h"
#include "platform/windows/win32_dpi.h"
#include "tests/integration/plugin_fixture.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

using namespace nivora::testing;
namespace wv = nivora::webview2;
namespace runtime = nivora::platform::webview2_runtime;
using ::testing::HasSubstr;

namespace {

// The vtable slot of a virtual method: in the C++ ABI mingw's g++ follows, a pointer to a virtual
// member holds 1 + the slot's byte offset.
template <class Method>
std::size_t slot(Method method) {
    // Splits the member pointer into its two machine words. With 8-byte pointers, slot 6 is held
    // as 1 + 6 × 8 = 49, and (49 − 1) / 8 gives 6 back.
    struct Raw {
        std::uintptr_t pointer;
        std::ptrdiff_t adjust;
    };
    // Fails to compile if the member pointer is not exactly these two words.
    static_assert(sizeof(Method) == sizeof(Raw));
    Raw raw;
    // memcpy reads the member pointer's bytes without breaking aliasing rules.
    std::memcpy(&raw, &method, sizeof raw);
    return (raw.pointer - 1) / sizeof(void*);
}

// Prints the GUID in its lowercase 8-4-4-4-12 form, 36 characters plus the terminator within 40,
// so it can be compared with the published text.
std::string guid_text(const GUID& guid) {
    char text[40];
    std::snprintf(text, sizeof text, "%08lx-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                  static_cast<unsigned long>(guid.Data1), guid.Data2, guid.Data3, guid.Data4[0],
                  guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5],
                  guid.Data4[6], guid.Data4[7]);
    return text;
}

TEST(WebView2Abi, MethodsSitInThePublishedSlots) {
    // Slots as the published header orders them, IUnknown's three first. Every declared interface
    // has its first and last own method here, which pins both what it inherits and its size.
    struct Case {
        const char* method;
        std::size_t slot;
        std::size_t published;
    };
    const Case cases[] = {
        {"ICoreWebView2::NavigateToString", slot(&wv::ICoreWebView2::NavigateToString), 6},
        {"ICoreWebView2::add_NavigationStarting", slot(&wv::ICoreWebView2::add_NavigationStarting),
         7},
        {"ICoreWebView2::AddScriptToExecuteOnDocumentCreated",
         slot(&wv::ICoreWebView2::AddScriptToExecuteOnDocumentCreated), 27},
        {"ICoreWebView2::ExecuteScript", slot(&wv::ICoreWebView2::ExecuteScript), 29},
        {"ICoreWebView2::add_WebMessageReceived", slot(&wv::ICoreWebView2::add_WebMessageReceived),
         34},
        {"ICoreWebView2::add_WebResourceRequested",
         slot(&wv::ICoreWebView2::add_WebResourceRequested), 55},
        {"ICoreWebView2::AddWebResourceRequestedFilter",
         slot(&wv::ICoreWebView2::AddWebResourceRequestedFilter), 57},
        {"ICoreWebView2::remove_WindowCloseRequested",
         slot(&wv::ICoreWebView2::remove_WindowCloseRequested), 60},
        {"ICoreWebView2Controller::put_Bounds", slot(&wv::ICoreWebView2Controller::put_Bounds), 6},
        {"ICoreWebView2Controller::MoveFocus", slot(&wv::ICoreWebView2Controller::MoveFocus), 12},
        {"ICoreWebView2Controller::add_AcceleratorKeyPressed",
         slot(&wv::ICoreWebView2Controller::add_AcceleratorKeyPressed), 19},
        {"ICoreWebView2Controller::Close", slot(&wv::ICoreWebView2Controller::Close), 24},
        {"ICoreWebView2Controller::get_CoreWebView2",
         slot(&wv::ICoreWebView2Controller::get_CoreWebView2), 25},
        {"ICoreWebView2Controller2::put_DefaultBackgroundColor",
         slot(&wv::ICoreWebView2Controller2::put_DefaultBackgroundColor), 27},
        {"ICoreWebView2Controller3::put_RasterizationScale",
         slot(&wv::ICoreWebView2Controller3::put_RasterizationScale), 29},
        {"ICoreWebView2Controller3::put_ShouldDetectMonitorScaleChanges",
         slot(&wv::ICoreWebView2Controller3::put_ShouldDetectMonitorScaleChanges), 31},
        {"ICoreWebView2Controller3::put_BoundsMode",
         slot(&wv::ICoreWebView2Controller3::put_BoundsMode), 35},
        {"ICoreWebView2Environment::CreateWebResourceResponse",
         slot(&wv::ICoreWebView2Environment::CreateWebResourceResponse), 4},
        {"ICoreWebView2Environment::remove_NewBrowserVersionAvailable",
         slot(&wv::ICoreWebView2Environment::remove_NewBrowserVersionAvailable), 7},
        {"ICoreWebView2EnvironmentOptions::put_AllowSingleSignOnUsingOSPrimaryAccount",
         slot(&wv::ICoreWebView2EnvironmentOptions::put_AllowSingleSignOnUsingOSPrimaryAccount),
         10},
        {"ICoreWebView2Settings::put_IsZoomControlEnabled",
         slot(&wv::ICoreWebView2Settings::put_IsZoomControlEnabled), 18},
        {"ICoreWebView2Settings::put_IsBuiltInErrorPageEnabled",
         slot(&wv::ICoreWebView2Settings::put_IsBuiltInErrorPageEnabled), 20},
        {"ICoreWebView2NavigationStartingEventArgs::put_Cancel",
         slot(&wv::ICoreWebView2NavigationStartingEventArgs::put_Cancel), 8},
        {"ICoreWebView2WebMessageReceivedEventArgs::TryGetWebMessageAsString",
         slot(&wv::ICoreWebView2WebMessageReceivedEventArgs::TryGetWebMessageAsString), 5},
        {"ICoreWebView2WebResourceRequestedEventArgs::put_Response",
         slot(&wv::ICoreWebView2WebResourceRequestedEventArgs::put_Response), 5},
        {"ICoreWebView2WebResourceRequest::get_Method",
         slot(&wv::ICoreWebView2WebResourceRequest::get_Method), 5},
        {"ICoreWebView2AcceleratorKeyPressedEventArgs::get_KeyEventLParam",
         slot(&wv::ICoreWebView2AcceleratorKeyPressedEventArgs::get_KeyEventLParam), 5},
        {"ICoreWebView2AcceleratorKeyPressedEventArgs::put_Handled",
         slot(&wv::ICoreWebView2AcceleratorKeyPressedEventArgs::put_Handled), 8},
        {"ICoreWebView2WebResourceRequestedEventHandler::Invoke",
         slot(&wv::ICoreWebView2WebResourceRequestedEventHandler::Invoke), 3},
        {"ICoreWebView2::get_Settings", slot(&wv::ICoreWebView2::get_Settings), 3},
        {"ICoreWebView2::Stop", slot(&wv::ICoreWebView2::Stop), 43},
        {"ICoreWebView2::get_ContainsFullScreenElement",
         slot(&wv::ICoreWebView2::get_ContainsFullScreenElement), 54},
        {"ICoreWebView2Controller::get_IsVisible",
         slot(&wv::ICoreWebView2Controller::get_IsVisible), 3},
        {"ICoreWebView2Controller::SetBoundsAndZoomFactor",
         slot(&wv::ICoreWebView2Controller::SetBoundsAndZoomFactor), 11},
        {"ICoreWebView2Controller::put_ParentWindow",
         slot(&wv::ICoreWebView2Controller::put_ParentWindow), 22},
        {"ICoreWebView2Controller2::get_DefaultBackgroundColor",
         slot(&wv::ICoreWebView2Controller2::get_DefaultBackgroundColor), 26},
        {"ICoreWebView2Controller3::get_RasterizationScale",
         slot(&wv::ICoreWebView2Controller3::get_RasterizationScale), 28},
        {"ICoreWebView2Controller3::add_RasterizationScaleChanged",
         slot(&wv::ICoreWebView2Controller3::add_RasterizationScaleChanged), 32},
        {"ICoreWebView2Controller3::get_BoundsMode",
         slot(&wv::ICoreWebView2Controller3::get_BoundsMode), 34},
        {"ICoreWebView2Environment::CreateCoreWebView2Controller",
         slot(&wv::ICoreWebView2Environment::CreateCoreWebView2Controller), 3},
        {"ICoreWebView2Environment::get_BrowserVersionString",
         slot(&wv::ICoreWebView2Environment::get_BrowserVersionString), 5},
        {"ICoreWebView2EnvironmentOptions::get_AdditionalBrowserArguments",
         slot(&wv::ICoreWebView2EnvironmentOptions::get_AdditionalBrowserArguments), 3},
        {"ICoreWebView2EnvironmentOptions::put_TargetCompatibleBrowserVersion",
         slot(&wv::ICoreWebView2EnvironmentOptions::put_TargetCompatibleBrowserVersion), 8},
        {"ICoreWebView2Settings::get_IsScriptEnabled",
         slot(&wv::ICoreWebView2Settings::get_IsScriptEnabled), 3},
        {"ICoreWebView2Settings::put_IsWebMessageEnabled",
         slot(&wv::ICoreWebView2Settings::put_IsWebMessageEnabled), 6},
        {"ICoreWebView2Settings::put_AreDefaultContextMenusEnabled",
         slot(&wv::ICoreWebView2Settings::put_AreDefaultContextMenusEnabled), 14},
        {"ICoreWebView2Settings::put_AreDevToolsEnabled",
         slot(&wv::ICoreWebView2Settings::put_AreDevToolsEnabled), 12},
        {"ICoreWebView2NavigationStartingEventArgs::get_Uri",
         slot(&wv::ICoreWebView2NavigationStartingEventArgs::get_Uri), 3},
        {"ICoreWebView2NavigationStartingEventArgs::get_NavigationId",
         slot(&wv::ICoreWebView2NavigationStartingEventArgs::get_NavigationId), 9},
        {"ICoreWebView2WebMessageReceivedEventArgs::get_Source",
         slot(&wv::ICoreWebView2WebMessageReceivedEventArgs::get_Source), 3},
        {"ICoreWebView2WebMessageReceivedEventArgs::get_WebMessageAsJson",
         slot(&wv::ICoreWebView2WebMessageReceivedEventArgs::get_WebMessageAsJson), 4},
        {"ICoreWebView2WebResourceRequestedEventArgs::get_Request",
         slot(&wv::ICoreWebView2WebResourceRequestedEventArgs::get_Request), 3},
        {"ICoreWebView2WebResourceRequestedEventArgs::get_ResourceContext",
         slot(&wv::ICoreWebView2WebResourceRequestedEventArgs::get_ResourceContext), 7},
        {"ICoreWebView2WebResourceRequest::get_Uri",
         slot(&wv::ICoreWebView2WebResourceRequest::get_Uri), 3},
        {"ICoreWebView2WebResourceRequest::get_Headers",
         slot(&wv::ICoreWebView2WebResourceRequest::get_Headers), 9},
        {"ICoreWebView2WebResourceResponse::get_Content",
         slot(&wv::ICoreWebView2WebResourceResponse::get_Content), 3},
        {"ICoreWebView2WebResourceResponse::put_StatusCode",
         slot(&wv::ICoreWebView2WebResourceResponse::put_StatusCode), 7},
        {"ICoreWebView2WebResourceResponse::put_ReasonPhrase",
         slot(&wv::ICoreWebView2WebResourceResponse::put_ReasonPhrase), 9},
        {"ICoreWebView2AcceleratorKeyPressedEventArgs::get_KeyEventKind",
         slot(&wv::ICoreWebView2AcceleratorKeyPressedEventArgs::get_KeyEventKind), 3},
        {"ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler::Invoke",
         slot(&wv::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler::Invoke), 3},
        {"ICoreWebView2CreateCoreWebView2ControllerCompletedHandler::Invoke",
         slot(&wv::ICoreWebView2CreateCoreWebView2ControllerCompletedHandler::Invoke), 3},
        {"ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler::Invoke",
         slot(&wv::ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler::Invoke), 3},
        {"ICoreWebView2ExecuteScriptCompletedHandler::Invoke",
         slot(&wv::ICoreWebView2ExecuteScriptCompletedHandler::Invoke), 3},
        {"ICoreWebView2NavigationStartingEventHandler::Invoke",
         slot(&wv::ICoreWebView2NavigationStartingEventHandler::Invoke), 3},
        {"ICoreWebView2WebMessageReceivedEventHandler::Invoke",
         slot(&wv::ICoreWebView2WebMessageReceivedEventHandler::Invoke), 3},
        {"ICoreWebView2AcceleratorKeyPressedEventHandler::Invoke",
         slot(&wv::ICoreWebView2AcceleratorKeyPressedEventHandler::Invoke), 3},
    };
    // Each mismatch names its method, so one wrong slot points at the declaration that is out of
    // place.
    for (const Case& c : cases)
        EXPECT_EQ(c.slot, c.published) << c.method;
}

// Each declared interface's iid, printed with guid_text, must equal the published text.
TEST(WebView2Abi, InterfaceIdsAreThePublishedOnes) {
    struct Case {
        const char* name;
        GUID iid;
        const char* published;
    };
    const Case cases[] = {
        {"ICoreWebView2", wv::ICoreWebView2::iid, "76eceacb-0462-4d94-ac83-423a6793775e"},
        {"ICoreWebView2Controller", wv::ICoreWebView2Controller::iid,
         "4d00c0d1-9434-4eb6-8078-8697a560334f"},
        {"ICoreWebView2Environment", wv::ICoreWebView2Environment::iid,
         "b96d755e-0319-4e92-a296-23436f46a1fc"},
        {"ICoreWebView2Settings", wv::ICoreWebView2Settings::iid,
         "e562e4f0-d7fa-43ac-8d71-c05150499f00"},
        {"ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler",
         wv::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler::iid,
         "4e8a3389-c9d8-4bd2-b6b5-124fee6cc14d"},
        {"ICoreWebView2CreateCoreWebView2ControllerCompletedHandler",
         wv::ICoreWebView2CreateCoreWebView2ControllerCompletedHandler::iid,
         "6c4819f3-c9b7-4260-8127-c9f5bde7f68c"},
        {"ICoreWebView2Controller2", wv::ICoreWebView2Controller2::iid,
         "c979903e-d4ca-4228-92eb-47ee3fa96eab"},
        {"ICoreWebView2Controller3", wv::ICoreWebView2Controller3::iid,
         "f9614724-5d2b-41dc-aef7-73d62b51543b"},
        {"ICoreWebView2EnvironmentOptions", wv::ICoreWebView2EnvironmentOptions::iid,
         "2fde08a8-1e9a-4766-8c05-95a9ceb9d1c5"},
        {"ICoreWebView2WebMessageReceivedEventHandler",
         wv::ICoreWebView2WebMessageReceivedEventHandler::iid,
         "57213f19-00e6-49fa-8e07-898ea01ecbd2"},
        {"ICoreWebView2WebResourceRequestedEventHandler",
         wv::ICoreWebView2WebResourceRequestedEventHandler::iid,
         "ab00b74c-15f1-4646-80e8-e76341d25d71"},
        {"ICoreWebView2AcceleratorKeyPressedEventHandler",
         wv::ICoreWebView2AcceleratorKeyPressedEventHandler::iid,
         "b29c7e28-fa79-41a8-8e44-65811c76dcb2"},
        {"ICoreWebView2NavigationStartingEventHandler",
         wv::ICoreWebView2NavigationStartingEventHandler::iid,
         "9adbe429-f36d-432b-9ddc-f8881fbd76e3"},
        {"ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler",
         wv::ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler::iid,
         "b99369f3-9b11-47b5-bc6f-8e7895fcea17"},
        {"ICoreWebView2ExecuteScriptCompletedHandler",
         wv::ICoreWebView2ExecuteScriptCompletedHandler::iid,
         "49511172-cc67-4bca-9923-137112f4c4cc"},
        {"ICoreWebView2NavigationStartingEventArgs",
         wv::ICoreWebView2NavigationStartingEventArgs::iid, "5b495469-e119-438a-9b18-7604f25f2e49"},
        {"ICoreWebView2WebMessageReceivedEventArgs",
         wv::ICoreWebView2WebMessageReceivedEventArgs::iid, "0f99a40c-e962-4207-9e92-e3d542eff849"},
        {"ICoreWebView2WebResourceRequestedEventArgs",
         wv::ICoreWebView2WebResourceRequestedEventArgs::iid,
         "453e667f-12c7-49d4-be6d-ddbe7956f57a"},
        {"ICoreWebView2WebResourceRequest", wv::ICoreWebView2WebResourceRequest::iid,
         "97055cd4-512c-4264-8b5f-e3f446cea6a5"},
        {"ICoreWebView2WebResourceResponse", wv::ICoreWebView2WebResourceResponse::iid,
         "aafcc94f-fa27-48fd-97df-830ef75aaec9"},
        {"ICoreWebView2AcceleratorKeyPressedEventArgs",
         wv::ICoreWebView2AcceleratorKeyPressedEventArgs::iid,
         "9f760f8a-fb79-42be-9990-7b56900fa9c7"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(guid_text(c.iid), c.published) << c.name;
}

// The build's path with backslashes and the drive the build tree is on.
std::wstring windows_folder(const char* path) {
    // Widens byte by byte and turns forward slashes into backslashes before GetFullPathNameW
    // resolves the result; a failure, or a result of MAX_PATH or more, keeps the unresolved wide
    // path.
    std::wstring wide(path, path + std::strlen(path));
    std::replace(wide.begin(), wide.end(), L'/', L'\\');
    wchar_t full[MAX_PATH];
    const DWORD length = GetFullPathNameW(wide.c_str(), MAX_PATH, full, nullptr);
    return length > 0 && length < MAX_PATH ? std::wstring(full, length) : wide;
}

const std::wstring stand_in_folder = windows_folder(NIVORA_WEBVIEW2_STAND_IN_FOLDER);
const std::wstring stand_in_dll = stand_in_folder + L"\\EBWebView\\x64\\EmbeddedBrowserWebView.dll";
// Updater keys for the runtime id: ClientState holds the runtime's folder as EBWebView and Clients
// its version as pv, as register_runtime writes them.
const std::wstring client_state_key =
    std::wstring(L"Software\\Microsoft\\EdgeUpdate\\ClientState\\") + wv::runtime_client_id;
const std::wstring clients_key =
    std::wstring(L"Software\\Microsoft\\EdgeUpdate\\Clients\\") + wv::runtime_client_id;

// Registers a runtime as the updater does: per user, or machine-wide, where a 64-bit system keeps
// the updater's keys in the registry's 32-bit view.
void register_runtime(const std::wstring& folder, const std::wstring& version,
                      bool machine_wide = false) {
    // Byte count for REG_SZ with the terminator included: a 4-character text gives (4 + 1) × 2 =
    // 10.
    const auto bytes = [](const std::wstring& text) {
        return static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
    };
    const HKEY root = machine_wide ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
    const std::wstring prefix = machine_wide ? L"Software\\WOW6432Node\\" : L"Software\\";
    const auto key = [&](const std::wstring& path) {
        return prefix + path.substr(std::wstring(L"Software\\").size());
    };
    // An ASSERT inside a void helper returns only from the helper; the calling test carries on
    // with the fatal failure recorded.
    ASSERT_EQ(RegSetKeyValueW(root, key(client_state_key).c_str(), L"EBWebView", REG_SZ,
                              folder.c_str(), bytes(folder)),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetKeyValueW(root, key(clients_key).c_str(), L"pv", REG_SZ, version.c_str(),
                              bytes(version)),
              ERROR_SUCCESS);
}

// Clears both places register_runtime writes and ignores the results, so deleting keys that are
// already gone is no failure.
void unregister_runtime() {
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Microsoft\\EdgeUpdate");
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"Software\\WOW6432Node\\Microsoft\\EdgeUpdate");
}

TEST(WebView2Runtime, VersionsParseOnlyWithFourNumbers) {
    // Exactly four dot-separated numbers parse; the rejected texts cover empty input, three parts,
    // five, an empty part, a non-digit and a number too large.
    EXPECT_EQ(runtime::parse_version(L"120.0.2210.91"), (runtime::Version{120, 0, 2210, 91}));
    for (const wchar_t* bad : {L"", L"120.0.2210", L"120.0.2210.91.1", L"120..2210.91", L"1a.0.0.0",
                               L"99999999999.0.0.0"}) {
        EXPECT_FALSE(runtime::parse_version(bad).has_value());
    }
}

TEST(WebView2Runtime, TheNewestCompatibleInstallationWins) {
    const std::wstring missing = stand_in_folder + L"\\missing.dll";
    // Builds an Installation with only the three fields choose is given here.
    const auto at = [](runtime::Version version, std::wstring dll, bool per_user) {
        runtime::Installation found;
        found.version = version;
        found.browser_dll = std::move(dll);
        found.per_user = per_user;
        return found;
    };
    // Newer per user beats older machine-wide.
    auto chosen = runtime::choose(
        {at({120, 0, 1, 0}, stand_in_dll, false), at({121, 0, 1, 0}, stand_in_dll, true)});
    ASSERT_TRUE(chosen.has_value());
    EXPECT_TRUE(chosen->per_user);
    // A newer one whose DLL is gone does not count; neither does one below the minimum.
    chosen = runtime::choose(
        {at({120, 0, 1, 0}, stand_in_dll, false), at({130, 0, 1, 0}, missing, true)});
    ASSERT_TRUE(chosen.has_value());
    // The machine-wide 120 is chosen because the per-user 130's DLL does not exist.
    EXPECT_FALSE(chosen->per_user);
    EXPECT_FALSE(runtime::choose({at({86, 0, 615, 99}, stand_in_dll, false)}).has_value());
    EXPECT_TRUE(runtime::choose({at(runtime::minimum_version, stand_in_dll, false)}).has_value());
    EXPECT_FALSE(runtime::choose({}).has_value());
}

// The executable's own folder, where this test's copy of the platform code looks for a
// fixed-version runtime.
std::filesystem::path executable_folder() {
    // GetModuleFileNameW with a null module gives the running test program's path; its parent is
    // where fixed_folder_name is looked for.
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    return std::filesystem::path(std::wstring(path, length)).parent_path();
}

TEST(WebView2Runtime, AFixedVersionFolderBesideTheModuleIsPreferred) {
    // Starts with no registered runtime and no fixed folder, so find must report nothing.
    unregister_runtime();
    const std::filesystem::path folder = executable_folder() / runtime::fixed_folder_name;
    std::error_code error;
    // remove_all with an error_code does not throw when the folder is absent.
    std::filesystem::remove_all(folder, error);
    EXPECT_FALSE(runtime::find().has_value());

    // A fixed folder needs the DLL at EBWebView\x64 inside it; even with a registered runtime
    // present too, find picks the fixed one.
    std::filesystem::create_directories(folder / "EBWebView" / "x64");
    ASSERT_TRUE(CopyFileW(stand_in_dll.c_str(),
                          (folder / "EBWebView" / "x64" / "EmbeddedBrowserWebView.dll").c_str(),
                          FALSE));
    register_runtime(stand_in_folder, L"130.0.2849.1");
    const auto found = runtime::find();
    ASSERT_TRUE(found.has_value());
    EXPECT_TRUE(found->fixed);
    // found->folder names the folder beside the executable, not the registered one.
    EXPECT_EQ(std::filesystem::path(found->folder), folder);

    // Once the fixed folder is gone, the same search falls back to the registered runtime.
    std::filesystem::remove_all(folder, error);
    const auto installed = runtime::find();
    ASSERT_TRUE(installed.has_value());
    EXPECT_FALSE(installed->fixed);
    unregister_runtime();
}

// The stand-in's controls, from the same module the plug-in loads.
struct StandIn {
    HMODULE module = nullptr;
    const char* (*calls)() = nullptr;
    void (*clear)() = nullptr;
    int (*live_objects)() = nullptr;
    int (*held_references)() = nullptr;
    void (*fail_next_environment)(HRESULT) = nullptr;
    int (*navigate)(const wchar_t*) = nullptr;
    int (*post_web_message)(const wchar_t*) = nullptr;
    const char* (*request)(const wchar_t*, const wchar_t*) = nullptr;
    int (*accelerator_key)(int, unsigned, int) = nullptr;

    // LoadLibraryW on the DLL path the registry gives the plug-in returns the module already
    // loaded, if there is one, so these controls see the plug-in's state. Each export is resolved
    // in turn and the && chain stops at the first one missing.
    bool load() {
        module = LoadLibraryW(stand_in_dll.c_str());
        if (module == nullptr) return false;
        // Casts through void* to the pointer's own type, deduced from the member it writes.
        const auto get = [&](auto& function, const char* name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(
                reinterpret_cast<void*>(GetProcAddress(module, name)));
            return function != nullptr;
        };
        return get(calls, "stand_in_calls") && get(clear, "stand_in_clear") &&
               get(live_objects, "stand_in_live_objects") &&
               get(held_references, "stand_in_held_references") &&
               get(fail_next_environment, "stand_in_fail_next_environment") &&
               get(navigate, "stand_in_navigate") &&
               get(post_web_message, "stand_in_post_web_message") &&
               get(request, "stand_in_request") && get(accelerator_key, "stand_in_accelerator_key");
    }
    std::vector<std::string> call_list() const {
        std::vector<std::string> out;
        std::istringstream lines(calls());
        for (std::string line; std::getline(lines, line);)
            out.push_back(line);
        return out;
    }
};

// Dispatches what waits for this thread: the stand-in completes its work through messages.
void pump() {
    MSG message;
    // The same drain as TestWindows::pump: remove and dispatch until PeekMessageW finds nothing.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

class WebView2Editor : public PluginTest {
  protected:
    void SetUp() override {
        unregister_runtime();
        ASSERT_TRUE(stand_in.load());
        register_runtime(stand_in_folder, L"130.0.2849.1");
        // A borderless top-level window: its client area is the editor's size at scale 1.
        parent = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 979, 424, nullptr, nullptr,
                                 nullptr, nullptr);
        ASSERT_NE(parent, nullptr);
        HostOptions options;
        options.gui = true;
        options.timer_support = true;
        create_and_init(options);
        gui = extension<clap_plugin_gui_t>(CLAP_EXT_GUI);
        ASSERT_NE(gui, nullptr);
        stand_in.clear();
    }
    void TearDown() override {
        destroy();
        pump();
        if (parent != nullptr) DestroyWindow(parent);
        unregister_runtime();
        if (stand_in.module != nullptr) FreeLibrary(stand_in.module);
    }

    // Creates the embedded Win32 editor and gives it the parent window; false comes from whichever
    // step fails first.
    bool open() {
        if (!gui->create(plugin, CLAP_WINDOW_API_WIN32, false)) return false;
        clap_window_t window{};
        window.api = CLAP_WINDOW_API_WIN32;
        window.win32 = parent;
        return gui->set_parent(plugin, &window);
    }
    void tick() {
        plugin->on_main_thread(plugin);
        pump();
    }
    // The document's window.ipc.postMessage, then the tick the host's callback brings.
    void document_sends(const wchar_t* text) {
        // The rise in callback requests shows that the message was accepted and a tick asked for
        // before any tick runs.
        const int before = host->callback_requests.load();
        ASSERT_EQ(stand_in.post_web_message(text), 1);
        EXPECT_GT(host->callback_requests.load(), before);
        tick();
    }

    StandIn stand_in;
    HWND parent = nullptr;
    const clap_plugin_gui_t* gui = nullptr;
};

// Each recorded call that begins with one of `wanted`, in the order recorded.
std::vector<std::string> calls_beginning(const std::vector<std::string>& calls,
                                         const std::vector<std::string>& wanted) {
    // Keeps the record's order and stops at the first matching prefix per call; a call longer than
    // 120 characters is cut to 120 so failure prints of long scripts stay short.
    std::vector<std::string> out;
    for (const std::string& call : calls) {
        for (const std::string& prefix : wanted) {
            if (call.rfind(prefix, 0) == 0) {
                out.push_back(call.size() > 120 ? call.substr(0, 120) : call);
                break;
            }
        }
    }
    return out;
}

TEST_F(WebView2Editor, TheHostIsOfferedTheEditorOnlyWhereARuntimeIsInstalled) {
    // With a runtime registered in SetUp, only the embedded Win32 editor is offered.
    EXPECT_TRUE(gui->is_api_supported(plugin, CLAP_WINDOW_API_WIN32, false));
    // A floating editor is not offered.
    EXPECT_FALSE(gui->is_api_supported(plugin, CLAP_WINDOW_API_WIN32, true));

    struct Case {
        const char* what;
        std::wstring folder;
        std::wstring version;
    };
    // Neither an old version nor a registered folder missing its DLL counts as installed.
    const Case unusable[] = {
        {"an older runtime than the interfaces need", stand_in_folder, L"85.0.564.68"},
        {"a registered folder without the DLL", stand_in_folder + L"\\gone", L"130.0.2849.1"},
    };
    for (const Case& c : unusable) {
        unregister_runtime();
        // Each case replaces the registration and asks again.
        register_runtime(c.folder, c.version);
        EXPECT_FALSE(gui->is_api_supported(plugin, CLAP_WINDOW_API_WIN32, false)) << c.what;
    }
    unregister_runtime();
    // A machine-wide registration in the 32-bit view is found as well as a per-user one.
    register_runtime(stand_in_folder, L"130.0.2849.1", true);
    EXPECT_TRUE(gui->is_api_supported(plugin, CLAP_WINDOW_API_WIN32, false)) << "machine-wide";

    unregister_runtime();
    // With nothing registered, the API is not offered and create refuses too.
    EXPECT_FALSE(gui->is_api_supported(plugin, CLAP_WINDOW_API_WIN32, false));
    EXPECT_FALSE(gui->create(plugin, CLAP_WINDOW_API_WIN32, false));
    // Without an editor the instance still processes.
    ASSERT_TRUE(plugin->activate(plugin, 48000.0, 1, 256));
    EXPECT_TRUE(plugin->start_processing(plugin));
    plugin->stop_processing(plugin);
    plugin->deactivate(plugin);
    // SetUp cleared the record, so an empty list shows that none of these checks or the refused
    // create reached the runtime.
    EXPECT_TRUE(stand_in.call_list().empty());
}

TEST_F(WebView2Editor, WithoutARuntimeTheBackendSaysSo) {
    unregister_runtime();
    // The backend made after the registry is emptied reports the missing runtime, not a build
    // without WebView2.
    auto backend = nivora::platform::make_platform_web_view_backend();
    EXPECT_FALSE(backend->installed());
    EXPECT_FALSE(backend->available());
    const auto created = backend->create({});
    ASSERT_FALSE(created.ok());
    EXPECT_EQ(created.error(), "WebView2 runtime not found");
    EXPECT_EQ(backend->custom_protocol_url("spectrum"), "http://spectrum.localhost/fetch");
}

TEST_F(WebView2Editor, AnEditorsLifeMakesTheRuntimeCallsInOrder) {
    // The thread's DPI awareness name, which the environment's folder is expected to include.
    const std::string awareness = nivora::platform::win32::thread_awareness_name();
    // open creates the editor and parents it; show and set_scale follow before any tick.
    ASSERT_TRUE(open());
    EXPECT_TRUE(gui->show(plugin));
    EXPECT_TRUE(gui->set_scale(plugin, 1.5));
    // The host follows the resize request: its window and then the editor grow by 1.5.
    uint32_t width = 0;
    uint32_t height = 0;
    ASSERT_TRUE(gui->get_size(plugin, &width, &height));
    // At scale 1.5 the reported size is larger than the 979 by 424 window, and the host resizes
    // its window to it before calling set_size.
    EXPECT_EQ(width, 1469u);
    EXPECT_EQ(height, 635u);
    SetWindowPos(parent, nullptr, 0, 0, static_cast<int>(width), static_cast<int>(height),
                 SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
    EXPECT_TRUE(gui->set_size(plugin, width, height));
    // The rasterization scale holds for two ticks before it is applied.
    tick();
    tick();
    // Destroy is part of the run so that the closing calls appear in the record.
    gui->destroy(plugin);

    const auto calls = stand_in.call_list();
    ASSERT_FALSE(calls.empty());
    // The first call carries the environment's options: its folder ends in webview- and the
    // awareness name, and the browser arguments are fixed.
    EXPECT_THAT(calls.front(), HasSubstr("CreateEnvironment check=1 type=0 folder="));
    EXPECT_THAT(calls.front(),
                HasSubstr("webview-" + awareness +
                          " arguments="
                          "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection "
                          "--autoplay-policy=no-user-gesture-required"));
    // Prefixes of the calls in the order the runtime must see them: environment and controller,
    // bounds equal to the parent, document-creation scripts, handlers and the resource filter, the
    // document, visibility and the accelerator handler, then the scaled bounds and scale; on
    // destroy every handler is removed before Close.
    const std::vector<std::string> expected = {
        "CreateEnvironment",
        "CreateCoreWebView2Controller",
        "put_Bounds 0,0,979,424",
        "AddScriptToExecuteOnDocumentCreated window.ipc = Object.freeze(",
        "AddScriptToExecuteOnDocumentCreated window.VeskPlugin__InitialState = ",
        "AddScriptToExecuteOnDocumentCreated // Injected by the plug-in",
        "AddScriptToExecuteOnDocumentCreated function VeskPlugin__customProtocolUrl(",
        "AddScriptToExecuteOnDocumentCreated const VeskPlugin__HasHostUndoExtension = false",
        "AddScriptToExecuteOnDocumentCreated const VeskPlugin__KeyPressForwardingEnabled = true",
        "AddScriptToExecuteOnDocumentCreated const VeskPlugin__Info__Version = ",
        "add_WebMessageReceived",
        "AddWebResourceRequestedFilter http://spectrum.localhost/* 0",
        "add_WebResourceRequested",
        "add_NavigationStarting",
        "NavigateToString ",
        "put_IsVisible 1",
        "add_AcceleratorKeyPressed",
        "put_Bounds 0,0,1469,635",
        "put_ShouldDetectMonitorScaleChanges 0",
        "put_RasterizationScale 1.5",
        "remove_AcceleratorKeyPressed",
        "remove_WebMessageReceived",
        "remove_WebResourceRequested",
        "remove_NavigationStarting",
        "Close",
    };
    // Only calls starting with these prefixes are compared, so other recorded calls do not affect
    // the order check.
    const auto seen = calls_beginning(calls, {"CreateEnvironment", "CreateCoreWebView2Controller",
                                              "put_", "AddScript", "add_", "remove_",
                                              "AddWebResource", "NavigateToString", "Close"});
    // The counts are compared first, so a missing or extra call fails with the whole filtered list
    // printed.
    ASSERT_EQ(seen.size(), expected.size()) << ::testing::PrintToString(seen);
    // Each seen call must start with the expected prefix at the same index.
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(seen[i].rfind(expected[i], 0), 0u) << "call " << i << ": " << seen[i];
}

TEST_F(WebView2Editor, AFailedRuntimeFailsSetParentAndLeavesNothing) {
    // The next environment creation reports E_FAIL, which the log shows as HRESULT 0x80004005.
    stand_in.fail_next_environment(E_FAIL);
    EXPECT_FALSE(open());
    gui->destroy(plugin);
    pump();
    EXPECT_EQ(stand_in.live_objects(), 0);
    EXPECT_EQ(stand_in.held_references(), 0);
    // One log record containing the HRESULT message is enough.
    bool logged = false;
    for (const auto& record : host->logs)
        logged = logged ||
                 record.message.find("WebView2 environment creation failed: HRESULT 0x80004005") !=
                     std::string::npos;
    EXPECT_TRUE(logged);
}

TEST_F(WebView2Editor, TheDocumentsMessageReachesTheTickAndTheAnswerReachesTheView) {
    ASSERT_TRUE(open());
    pump();
    // The record is cleared after the document has loaded, so only what answers this message is
    // looked for.
    stand_in.clear();
    document_sends(LR"({"type":"RequestState"})");
    bool dispatched = false;
    // The answer reaches the document as an ExecuteScript that dispatches a CustomEvent whose name
    // starts with VeskPlugin__.
    for (const std::string& call : stand_in.call_list())
        dispatched =
            dispatched ||
            call.rfind("ExecuteScript window.dispatchEvent(new CustomEvent('VeskPlugin__", 0) == 0;
    EXPECT_TRUE(dispatched) << stand_in.calls();
}

TEST_F(WebView2Editor, TheSpectrumRouteAnswersThroughAResourceResponse) {
    ASSERT_TRUE(open());
    const std::string headers = "access-control-allow-origin: *\r\n"
                                "access-control-allow-methods: GET, POST, OPTIONS\r\n"
                                "access-control-allow-headers: Content-Type";
    const std::string answer = stand_in.request(L"GET", L"http://spectrum.localhost/fetch");
    ASSERT_EQ(answer.rfind("200 OK\n" + headers + "\n\n", 0), 0u) << answer;
    EXPECT_GT(answer.size(), ("200 OK\n" + headers + "\n\n").size());
    EXPECT_EQ(std::string(stand_in.request(L"OPTIONS", L"http://spectrum.localhost/fetch")),
              "200 OK\n" + headers + "\n\n");
    // Everything else is left to the engine.
    EXPECT_EQ(std::string(stand_in.request(L"GET", L"http://example.localhost/fetch")), "");
}

TEST_F(WebView2Editor, TheDocumentLoadsAndNoOtherNavigationDoes) {
    ASSERT_TRUE(open());
    pump();
    const auto calls = stand_in.call_list();
    // The plug-in's own document must have loaded during open and the pump after it.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "document loaded"), calls.end())
        << stand_in.calls();
    // Anything the document navigates to later is cancelled (web addresses go to the browser).
    EXPECT_EQ(stand_in.navigate(L"about:blank"), 1);
    // A file address is cancelled too, not only web addresses.
    EXPECT_EQ(stand_in.navigate(L"file:///C:/windows/win.ini"), 1);
}

TEST_F(WebView2Editor, AcceleratorKeysReachTheHostOnlyWithoutTextFocus) {
    ASSERT_TRUE(open());
    pump();
    // Removes every key message queued for the parent and reports whether one matched exactly, so
    // each check starts from an empty key queue.
    const auto posted_to_parent = [&](UINT message, WPARAM key, LPARAM lparam) {
        MSG found;
        bool seen = false;
        while (PeekMessageW(&found, parent, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE))
            seen =
                seen || (found.message == message && found.wParam == key && found.lParam == lparam);
        return seen;
    };
    const int key_up_lparam = static_cast<int>(0xC01E0001u);
    struct Case {
        int kind;
        UINT message;
        int lparam;
    };
    // Each key event kind must reach the parent as its own window message, with the same key and
    // lParam.
    const Case kinds[] = {
        {wv::COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN, WM_KEYDOWN, 0x001E0001},
        {wv::COREWEBVIEW2_KEY_EVENT_KIND_KEY_UP, WM_KEYUP, key_up_lparam},
        {wv::COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN, WM_SYSKEYDOWN, 0x201E0001},
        {wv::COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_UP, WM_SYSKEYUP, static_cast<int>(0xE01E0001u)},
    };
    for (const Case& c : kinds) {
        EXPECT_EQ(stand_in.accelerator_key(c.kind, 'A', c.lparam), 1) << c.message;
        EXPECT_TRUE(posted_to_parent(c.message, 'A',
                                     static_cast<LPARAM>(static_cast<std::uint32_t>(c.lparam))))
            << c.message;
    }

    document_sends(LR"({"type":"SetKeyboardCapture","active":true})");
    EXPECT_EQ(stand_in.accelerator_key(wv::COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN, 'A', 0x001E0001),
              0);
    EXPECT_FALSE(posted_to_parent(WM_KEYDOWN, 'A', 0x001E0001));

    // Releasing capture restores forwarding.
    document_sends(LR"({"type":"SetKeyboardCapture","active":false})");
    EXPECT_EQ(stand_in.accelerator_key(wv::COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN, 'A', 0x001E0001),
              1);
    EXPECT_TRUE(posted_to_parent(WM_KEYDOWN, 'A', 0x001E0001));
}

TEST_F(WebView2Editor, TenOpenCloseCyclesGiveBackEveryReference) {
    // Each cycle uses the message path, a resource request and an accelerator key before closing,
    // so references taken by any of them must be back by the end of the cycle.
    for (int cycle = 0; cycle < 10; ++cycle) {
        ASSERT_TRUE(open()) << cycle;
        document_sends(LR"({"type":"RequestState"})");
        stand_in.request(L"GET", L"http://spectrum.localhost/fetch");
        stand_in.accelerator_key(wv::COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN, 'A', 0x001E0001);
        gui->destroy(plugin);
        pump();
        // The counts are checked every cycle, so a leak shows in the first cycle where it happens.
        EXPECT_EQ(stand_in.live_objects(), 0) << cycle;
        EXPECT_EQ(stand_in.held_references(), 0) << cycle;
    }
    // Nothing of the editor is left in the host's window.
    EXPECT_EQ(GetWindow(parent, GW_CHILD), nullptr);
}

} // namespace
