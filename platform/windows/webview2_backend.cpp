// Windows: the editor's web view on WebView2, reached through our own declarations of its COM
// interface (webview2_abi.h) and started without the SDK's loader (webview2_runtime.h).
// Creation is asynchronous in WebView2; `create` waits for it, dispatching this thread's messages
// (through which the runtime completes), so that a failure still fails the host's set_parent.
#if defined(_WIN32)

#include "framework/log/logger.h"
#include "platform/web_view.h"
#include "platform/windows/com_object.h"
#include "platform/windows/webview2_abi.h"
#include "platform/windows/webview2_runtime.h"
#include "platform/windows/win32_text.h"

#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <utility>

// COM objects end through Release, never through delete on an interface.
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

namespace nivora::platform {
namespace {

namespace wv = webview2;
using com::ComPtr;
using com::Handler;
using com::TaskString;

// Log target for every message that this file writes.
constexpr std::string_view log_target = "vesk_plugin::platform::webview2";
// Default value of the options' AdditionalBrowserArguments. The runtime reads it back through the
// getter when it starts the browser.
constexpr const wchar_t* browser_arguments =
    L"--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection "
    L"--autoplay-policy=no-user-gesture-required";
// A runtime that has not answered by then is not coming; the host gets a failed set_parent.
constexpr ULONGLONG creation_timeout_ms = 30000;
// Runs before the other scripts: the document and the send script post through `window.ipc`.
constexpr const char* ipc_bridge_script = "window.ipc = Object.freeze({ postMessage: (text) => "
                                          "window.chrome.webview.postMessage(String(text)) });";

// Formats the value as eight upper-case hex digits. For example, 0x1 gives "HRESULT 0x00000001".
std::string hresult_text(HRESULT result) {
    char text[32];
    std::snprintf(text, sizeof text, "HRESULT 0x%08lX", static_cast<unsigned long>(result));
    return text;
}

// Shorthand for the UTF-8 to UTF-16 conversion that every string sent to the engine needs.
std::wstring wide(const std::string& text) {
    return win32::to_wide(text);
}

// The engine frees what a getter returns with CoTaskMemFree.
HRESULT task_copy(const std::wstring& text, LPWSTR* out) {
    // A null out-pointer is refused, because the engine's getters may be probed with one.
    if (out == nullptr) return E_POINTER;
    // Counts the terminator as well. For example, L"ab" needs 3 × sizeof(wchar_t), which is 6
    // bytes on Windows.
    const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    *out = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (*out == nullptr) return E_OUTOFMEMORY;
    std::memcpy(*out, text.c_str(), bytes);
    return S_OK;
}

// Our implementation of the options interface that the runtime's entry point reads. Its count
// starts at 1 for the reference that ComPtr::adopt takes over. The destructor is private, so only
// Release ends the object.
class EnvironmentOptions final : public wv::ICoreWebView2EnvironmentOptions {
  public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID requested, void** object) override {
        if (object == nullptr) return E_POINTER;
        // Answers only for IUnknown and the options interface. Both return the same pointer and
        // add a reference, as COM requires of a successful QueryInterface.
        if (IsEqualIID(requested, IID_IUnknown) || IsEqualIID(requested, iid_of_this)) {
            *object = static_cast<wv::ICoreWebView2EnvironmentOptions*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // Both the increment and the decrement are atomic, so the count stays exact if the runtime
    // adds or releases references from another thread.
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        // The object deletes itself when the last reference goes. The left value is taken before
        // delete, so nothing reads a member afterwards.
        if (left == 0) delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override {
        return task_copy(arguments_, value);
    }
    HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override {
        // A null value is stored as an empty string, so the getter always has text to copy.
        arguments_ = value != nullptr ? value : L"";
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override {
        return task_copy(language_, value);
    }
    HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) override {
        language_ = value != nullptr ? value : L"";
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
        return task_copy(target_version_, value);
    }
    HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) override {
        target_version_ = value != nullptr ? value : L"";
        return S_OK;
    }
    // Always reports FALSE, and the matching put_ ignores its value, so this option stays off
    // whatever the runtime asks.
    HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override {
        if (allow == nullptr) return E_POINTER;
        *allow = FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL /*allow*/) override {
        return S_OK;
    }

  private:
    // A copy of the interface id, used by QueryInterface above.
    static constexpr GUID iid_of_this = wv::ICoreWebView2EnvironmentOptions::iid;
    ~EnvironmentOptions() = default;
    // Starts at 1 and is never set back to 1: a new object is born with the one reference that its
    // creator adopts.
    std::atomic<ULONG> references_{1};
    std::wstring arguments_ = browser_arguments;
    std::wstring language_;
    std::wstring target_version_ = L"86.0.616.0";
};

// Dispatches this thread's messages until `done` or the timeout.
bool wait_for(const std::function<bool()>& done) {
    const ULONGLONG start = GetTickCount64();
    while (!done()) {
        // Uses unsigned tick subtraction, so the difference stays correct even if the counter were
        // to wrap.
        if (GetTickCount64() - start > creation_timeout_ms) return false;
        // Sleeps for up to 50 ms, or less when input or another message arrives.
        // MWMO_INPUTAVAILABLE also wakes it for input that is already queued, so a message left in
        // the queue cannot stall the loop.
        MsgWaitForMultipleObjectsEx(0, nullptr, 50, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        MSG message;
        while (!done() && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            // The quit message is taken off the queue here, so it is posted again before this
            // function gives up.
            if (message.message == WM_QUIT) {
                // The host's own loop must still see it.
                PostQuitMessage(static_cast<int>(message.wParam));
                return false;
            }
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    return true;
}

// Lists only the direct children, in z-order. A set makes the before-and-after comparison in
// create_controller a simple lookup.
std::set<HWND> child_windows(HWND parent) {
    std::set<HWND> children;
    for (HWND child = GetWindow(parent, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        children.insert(child);
    }
    return children;
}

// TRUE lets the stream free its memory block when the last reference goes. Any failure gives an
// empty ComPtr, which then reaches the engine as a null body.
ComPtr<IStream> memory_stream(const std::string& bytes) {
    ComPtr<IStream> stream;
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, stream.put()))) return {};
    if (!bytes.empty()) {
        ULONG written = 0;
        if (FAILED(stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written)))
            return {};
    }
    // Rewinds to the start, because Write leaves the position at the end and the engine reads from
    // the current position.
    LARGE_INTEGER zero{};
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    return stream;
}

// Picks a phrase for the status line. For example, 204 gives "OK", 404 gives "Not Found", and 500
// or 302 give "Error".
const wchar_t* reason_phrase(int status) {
    if (status >= 200 && status < 300) return L"OK";
    if (status == 404) return L"Not Found";
    return L"Error";
}

bool is_web_address(const std::string& uri) {
    std::string scheme = uri.substr(0, uri.find(':'));
    for (char& c : scheme)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return scheme == "http" || scheme == "https";
}

// What the engine's handlers reach. Cleared when the view goes, so that a late event from the
// runtime finds nothing to call.
struct Callbacks {
    // Set to false at the very start of the view's destructor. Every handler checks it first, so
    // an event that arrives during or after teardown does nothing.
    bool alive = true;
    // A raw pointer, valid only while environment_ holds the environment. The destructor clears it
    // before it releases environment_.
    wv::ICoreWebView2Environment* environment = nullptr; // held by the view
    // Copies of the config's callbacks, placed here so that the handlers, which share this object,
    // still have them without reaching the view.
    std::function<void(std::string)> on_message;
    std::function<CustomProtocolResponse(const CustomProtocolRequest&)> on_custom_protocol;
    std::function<bool(const std::string&)> on_navigation;
    std::function<bool(const AcceleratorKey&)> on_accelerator;
    // The document's own load (NavigateToString) is ours, not a link the policy judges.
    bool document_navigation_pending = false;
};

// Logs nothing for a successful result, so callers can pass any HRESULT to it.
void log_failure(log::Level level, const std::string& what, HRESULT result) {
    if (FAILED(result)) log::write(level, log_target, what + ": " + hresult_text(result));
}

class WebView2View final : public WebView {
  public:
    // com_initialized records whether CoInitializeEx succeeded for this view, so that the
    // destructor balances it with exactly one CoUninitialize.
    explicit WebView2View(bool com_initialized) : com_initialized_(com_initialized) {}

    // Teardown runs in reverse order of creation: stop the handlers, remove the registrations,
    // close the controller, release the web view before the controllers and the environment, and
    // finally leave COM.
    ~WebView2View() override {
        callbacks_->alive = false;
        // Only what was registered: a build that failed half-way registered less.
        if (webview_ && message_token_) {
            log_failure(log::Level::Warn, "WebView2 remove_WebMessageReceived",
                        webview_->remove_WebMessageReceived(*message_token_));
        }
        if (webview_ && resource_token_) {
            log_failure(log::Level::Warn, "WebView2 remove_WebResourceRequested",
                        webview_->remove_WebResourceRequested(*resource_token_));
        }
        if (webview_ && navigation_token_) {
            log_failure(log::Level::Warn, "WebView2 remove_NavigationStarting",
                        webview_->remove_NavigationStarting(*navigation_token_));
        }
        // Clears the token and the callback as well, even if the runtime refuses the removal.
        remove_accelerator_handler();
        // Close comes after every remove_ call, because those calls go through webview_ and
        // controller_.
        if (controller_) log_failure(log::Level::Warn, "WebView2 Close", controller_->Close());
        webview_.reset();
        controller3_.reset();
        controller_.reset();
        // Cleared before the environment is released, so that no handler is left holding a pointer
        // to a freed environment.
        callbacks_->environment = nullptr;
        environment_.reset();
        if (com_initialized_) CoUninitialize();
    }

    Result<Unit> build(const WebViewConfig& config, const webview2_runtime::Entry& runtime);

    // Does nothing until build has produced a web view. The result of the script is discarded, and
    // a failure is logged only at debug level.
    void evaluate_script(const std::string& script) override {
        if (!webview_) return;
        auto done = Handler<wv::ICoreWebView2ExecuteScriptCompletedHandler, HRESULT, LPCWSTR>::make(
            [](HRESULT result, LPCWSTR) {
                log_failure(log::Level::Debug, "WebView2 script failed", result);
                return S_OK;
            });
        log_failure(log::Level::Warn, "WebView2 ExecuteScript",
                    webview_->ExecuteScript(wide(script).c_str(), done.get()));
    }

    // Has no effect until the controller exists. build calls it once with the config's bounds, and
    // callers may call it again later.
    void set_bounds(const WebViewBounds& bounds) override {
        if (!controller_) return;
        log_failure(log::Level::Warn, "WebView2 put_Bounds", controller_->put_Bounds(rect(bounds)));
    }

    void set_visible(bool visible) override {
        if (!controller_) return;
        log_failure(log::Level::Warn, "WebView2 put_IsVisible",
                    controller_->put_IsVisible(visible ? TRUE : FALSE));
    }

    // Moves keyboard focus into the web view's content. Only a failure is logged; the call never
    // reports one to its caller.
    void focus() override {
        if (!controller_) return;
        log_failure(log::Level::Warn, "WebView2 MoveFocus",
                    controller_->MoveFocus(wv::COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC));
    }

    // Returns 0 when create_controller found no new child window, or before the controller exists.
    std::uintptr_t native_window() const override {
        return reinterpret_cast<std::uintptr_t>(window_);
    }

    void set_accelerator_handler(std::function<bool(const AcceleratorKey&)> handler) override;
    Result<Unit> apply_rasterization_scale(double scale) override;
    std::string controller_report() const override;

  private:
    // Converts origin and size into corners. For example, x = 10, y = 20, width = 300 and height =
    // 200 give {10, 20, 310, 220}.
    static RECT rect(const WebViewBounds& bounds) {
        return RECT{bounds.x, bounds.y, bounds.x + static_cast<LONG>(bounds.width),
                    bounds.y + static_cast<LONG>(bounds.height)};
    }
    Result<Unit> create_environment(const WebViewConfig& config,
                                    const webview2_runtime::Entry& runtime);
    Result<Unit> create_controller(HWND parent);
    void apply_settings();
    Result<Unit> install_handlers(const std::string& protocol);
    void remove_accelerator_handler();

    bool com_initialized_;
    // Shared with every handler that install_handlers and set_accelerator_handler create. It
    // outlives the view if the runtime keeps a handler alive longer.
    std::shared_ptr<Callbacks> callbacks_ = std::make_shared<Callbacks>();
    ComPtr<wv::ICoreWebView2Environment> environment_;
    ComPtr<wv::ICoreWebView2Controller> controller_;
    // Empty when the runtime does not offer ICoreWebView2Controller3. Every method that uses it
    // checks for that first.
    ComPtr<wv::ICoreWebView2Controller3> controller3_;
    ComPtr<wv::ICoreWebView2> webview_;
    // The child window that the controller added to the parent, found by comparing child lists in
    // create_controller.
    HWND window_ = nullptr;
    // Each token is set only after its add_ call succeeded, so the destructor removes exactly what
    // was registered.
    std::optional<wv::EventRegistrationToken> message_token_;
    std::optional<wv::EventRegistrationToken> resource_token_;
    std::optional<wv::EventRegistrationToken> navigation_token_;
    std::optional<wv::EventRegistrationToken> accelerator_token_;
};

// An asynchronous creation's completion handler and what it delivered. The result is shared
// with the handler, which the runtime may still hold after a wait that timed out.
template <class HandlerInterface, class Object>
struct Creation {
    // What the completion handler delivered. done flips to true only inside the handler, and
    // result stays E_PENDING until then.
    struct Pending {
        bool done = false;
        HRESULT result = E_PENDING;
        ComPtr<Object> object;
    };
    // Shared between the waiting code and the handler's lambda. After a timed-out wait the handler
    // can still write into it safely.
    std::shared_ptr<Pending> pending = std::make_shared<Pending>();
    ComPtr<HandlerInterface> handler = Handler<HandlerInterface, HRESULT, Object*>::make(
        [p = pending](HRESULT result, Object* object) {
            // Runs on this thread while wait_for dispatches messages, which is how the wait sees
            // done become true.
            p->done = true;
            p->result = result;
            p->object = ComPtr<Object>::share(object);
            return S_OK;
        });
};

// Starts the runtime with our options and the data folder, then pumps messages until the
// environment arrives. It fails on a refused start, a timeout, a failed HRESULT, or a success that
// brought no object.
Result<Unit> WebView2View::create_environment(const WebViewConfig& config,
                                              const webview2_runtime::Entry& runtime) {
    Creation<wv::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
             wv::ICoreWebView2Environment>
        creation;
    // adopt takes over the single reference that the options object starts with, so the object
    // ends when both this pointer and the runtime have released it.
    auto options = ComPtr<wv::ICoreWebView2EnvironmentOptions>::adopt(new EnvironmentOptions());
    const std::wstring folder = config.data_folder.wstring();
    // The first argument is check_running_instance, and the runtime type comes from the entry that
    // webview2_runtime loaded.
    const HRESULT started = runtime.create_environment(true, runtime.runtime_type, folder.c_str(),
                                                       options.get(), creation.handler.get());
    if (FAILED(started))
        return Result<Unit>::failure("could not start the WebView2 runtime: " +
                                     hresult_text(started));
    if (!wait_for([&] { return creation.pending->done; }))
        return Result<Unit>::failure("the WebView2 runtime did not create its environment in time");
    // A successful HRESULT that brings no environment is still treated as a failure, so
    // environment_ is never null after this function succeeds.
    if (FAILED(creation.pending->result) || !creation.pending->object) {
        return Result<Unit>::failure("WebView2 environment creation failed: " +
                                     hresult_text(creation.pending->result));
    }
    environment_ = std::move(creation.pending->object);
    // Handlers read the environment through this raw pointer. The view keeps the reference in
    // environment_.
    callbacks_->environment = environment_.get();
    return Unit{};
}

// Requires that create_environment has succeeded, because it calls through environment_. On
// success, controller_ and webview_ are set, and window_ is set too when a new child window
// appeared.
Result<Unit> WebView2View::create_controller(HWND parent) {
    Creation<wv::ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
             wv::ICoreWebView2Controller>
        creation;
    // The controller's window is the parent's one new child.
    const std::set<HWND> before = child_windows(parent);
    // Done after the child snapshot, so that the controller's window is not yet in the before set.
    const HRESULT started =
        environment_->CreateCoreWebView2Controller(parent, creation.handler.get());
    if (FAILED(started)) {
        return Result<Unit>::failure("could not create the WebView2 controller: " +
                                     hresult_text(started));
    }
    if (!wait_for([&] { return creation.pending->done; }))
        return Result<Unit>::failure("the WebView2 runtime did not create its controller in time");
    if (FAILED(creation.pending->result) || !creation.pending->object) {
        return Result<Unit>::failure("WebView2 controller creation failed: " +
                                     hresult_text(creation.pending->result));
    }
    controller_ = std::move(creation.pending->object);
    // Comes out empty on a runtime without ICoreWebView2Controller3. Creation goes on anyway, and
    // the rasterization features then do nothing.
    controller3_ = controller_.query<wv::ICoreWebView2Controller3>();
    for (HWND child : child_windows(parent)) {
        // Takes the first child that was not present before. If a second window also appeared, the
        // one with the lower handle in set order wins.
        if (before.count(child) == 0) {
            window_ = child;
            break;
        }
    }
    // Without a web view nothing else can be built, so its absence fails the whole creation.
    const HRESULT got = controller_->get_CoreWebView2(webview_.put());
    if (FAILED(got) || !webview_)
        return Result<Unit>::failure("WebView2 controller has no web view: " + hresult_text(got));
    return Unit{};
}

// Skips every setting when get_Settings fails, and ignores each put_ result, so a refused setting
// never stops creation.
void WebView2View::apply_settings() {
    ComPtr<wv::ICoreWebView2Settings> settings;
    if (FAILED(webview_->get_Settings(settings.put())) || !settings) return;
    // The editor is a document of ours, not a browser: no status bar, no pinch or Ctrl zoom (its
    // own zoom is the display scale), messages on.
    settings->put_IsWebMessageEnabled(TRUE);
    settings->put_IsStatusBarEnabled(FALSE);
    settings->put_IsZoomControlEnabled(FALSE);
    settings->put_AreHostObjectsAllowed(FALSE);
#if defined(NDEBUG)
    // DevTools stay available in builds without NDEBUG and are turned off in release builds.
    settings->put_AreDevToolsEnabled(FALSE);
#endif
}

// Registers three handlers: messages, custom protocol requests and navigation starts. Each one
// stores its token only when its add_ call succeeded, and the first failure returns at once.
Result<Unit> WebView2View::install_handlers(const std::string& protocol) {
    // Each lambda holds this shared_ptr by copy, so Callbacks stays alive as long as the runtime
    // holds the handler.
    const std::shared_ptr<Callbacks> callbacks = callbacks_;

    auto message = Handler<wv::ICoreWebView2WebMessageReceivedEventHandler, wv::ICoreWebView2*,
                           wv::ICoreWebView2WebMessageReceivedEventArgs*>::
        make([callbacks](wv::ICoreWebView2*, wv::ICoreWebView2WebMessageReceivedEventArgs* args) {
            // Returns S_OK in every case, so the runtime never sees an error from our handler.
            if (!callbacks->alive || !callbacks->on_message || args == nullptr) return S_OK;
            TaskString text;
            // Only strings are ours: window.ipc posts String(text).
            if (FAILED(args->TryGetWebMessageAsString(text.put()))) return S_OK;
            callbacks->on_message(win32::to_utf8(text.get()));
            return S_OK;
        });
    wv::EventRegistrationToken token{};
    HRESULT result = webview_->add_WebMessageReceived(message.get(), &token);
    if (FAILED(result))
        return Result<Unit>::failure("WebView2 add_WebMessageReceived: " + hresult_text(result));
    message_token_ = token;

    auto resource = Handler<wv::ICoreWebView2WebResourceRequestedEventHandler, wv::ICoreWebView2*,
                            wv::ICoreWebView2WebResourceRequestedEventArgs*>::
        make([callbacks](wv::ICoreWebView2*, wv::ICoreWebView2WebResourceRequestedEventArgs* args) {
            if (!callbacks->alive || !callbacks->on_custom_protocol || args == nullptr ||
                callbacks->environment == nullptr) {
                return S_OK;
            }
            ComPtr<wv::ICoreWebView2WebResourceRequest> request;
            if (FAILED(args->get_Request(request.put())) || !request) return S_OK;
            TaskString uri;
            TaskString method;
            request->get_Uri(uri.put());
            request->get_Method(method.put());
            const CustomProtocolResponse answer = callbacks->on_custom_protocol(
                {win32::to_utf8(method.get()), win32::to_utf8(uri.get())});
            std::wstring headers;
            // Joins the headers with CRLF and no trailing separator. For example, {Content-Type:
            // text/html, X: 1} gives "Content-Type: text/html\r\nX: 1".
            for (const auto& [name, value] : answer.headers) {
                if (!headers.empty()) headers += L"\r\n";
                headers += wide(name) + L": " + wide(value);
            }
            // An empty body still gets a stream, because memory_stream writes nothing and only
            // rewinds.
            const ComPtr<IStream> body = memory_stream(answer.body);
            ComPtr<wv::ICoreWebView2WebResourceResponse> response;
            HRESULT made = callbacks->environment->CreateWebResourceResponse(
                body.get(), answer.status, reason_phrase(answer.status), headers.c_str(),
                response.put());
            // Sets the response only if it was created. A failure from either call is logged, and
            // the engine then handles the request without our answer.
            if (SUCCEEDED(made)) made = args->put_Response(response.get());
            log_failure(log::Level::Warn, "WebView2 custom protocol response", made);
            return S_OK;
        });
    const std::wstring filter = L"http://" + wide(protocol) + L".localhost/*";
    result = webview_->AddWebResourceRequestedFilter(filter.c_str(),
                                                     wv::COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
    // The handler is added only after the filter succeeded. The first of the two calls to fail
    // supplies the error.
    if (SUCCEEDED(result)) result = webview_->add_WebResourceRequested(resource.get(), &token);
    if (FAILED(result))
        return Result<Unit>::failure("WebView2 web resource handler: " + hresult_text(result));
    resource_token_ = token;

    auto navigation = Handler<wv::ICoreWebView2NavigationStartingEventHandler, wv::ICoreWebView2*,
                              wv::ICoreWebView2NavigationStartingEventArgs*>::
        make([callbacks](wv::ICoreWebView2*, wv::ICoreWebView2NavigationStartingEventArgs* args) {
            if (!callbacks->alive || !callbacks->on_navigation || args == nullptr) return S_OK;
            TaskString uri;
            if (FAILED(args->get_Uri(uri.put()))) return S_OK;
            const std::string address = win32::to_utf8(uri.get());
            // The document's own load; a web address is never it, whatever comes first.
            if (std::exchange(callbacks->document_navigation_pending, false) &&
                !is_web_address(address))
                return S_OK;
            // A policy that returns false cancels the navigation, so the page stays where it was.
            if (!callbacks->on_navigation(address)) args->put_Cancel(TRUE);
            return S_OK;
        });
    result = webview_->add_NavigationStarting(navigation.get(), &token);
    if (FAILED(result))
        return Result<Unit>::failure("WebView2 add_NavigationStarting: " + hresult_text(result));
    navigation_token_ = token;
    return Unit{};
}

// The order matters: the callbacks are in place before any handler can fire, the scripts are added
// before the first document loads, and the handlers are installed before NavigateToString, so that
// they see its events.
Result<Unit> WebView2View::build(const WebViewConfig& config,
                                 const webview2_runtime::Entry& runtime) {
    HWND parent = reinterpret_cast<HWND>(config.parent_window);
    // A handle that is not a window is refused here, before the runtime is started.
    if (!IsWindow(parent)) return Result<Unit>::failure("the parent is not a window");
    callbacks_->on_message = config.on_message;
    callbacks_->on_custom_protocol = config.on_custom_protocol;
    callbacks_->on_navigation = config.on_navigation;

    if (auto made = create_environment(config, runtime); !made) return made;
    if (auto made = create_controller(parent); !made) return made;
    apply_settings();
    set_bounds(config.bounds);

    std::vector<std::string> scripts;
    scripts.reserve(config.init_scripts.size() + 1);
    // The bridge goes first, so window.ipc exists before any of the config's scripts or the
    // document runs.
    scripts.push_back(ipc_bridge_script);
    scripts.insert(scripts.end(), config.init_scripts.begin(), config.init_scripts.end());
    for (const std::string& script : scripts) {
        // Scripts run in the order added; the id that completes each is not needed.
        auto added = Handler<wv::ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
                             HRESULT, LPCWSTR>::make([](HRESULT result, LPCWSTR) {
            log_failure(log::Level::Error, "WebView2 document-start script", result);
            return S_OK;
        });
        const HRESULT result =
            webview_->AddScriptToExecuteOnDocumentCreated(wide(script).c_str(), added.get());
        // A single script that fails to be added fails the whole creation, since the page would
        // run without it.
        if (FAILED(result)) {
            return Result<Unit>::failure("WebView2 AddScriptToExecuteOnDocumentCreated: " +
                                         hresult_text(result));
        }
    }
    if (auto installed = install_handlers(config.custom_protocol); !installed) return installed;

    // Set last, right before the navigation it marks, so that no earlier event can clear it.
    callbacks_->document_navigation_pending = true;
    const HRESULT navigated = webview_->NavigateToString(wide(config.html).c_str());
    if (FAILED(navigated))
        return Result<Unit>::failure("WebView2 NavigateToString: " + hresult_text(navigated));
    // The view is shown only after everything else succeeded. A view that fails half-way stays
    // hidden until the destructor closes it.
    set_visible(true);
    return Unit{};
}

// Does nothing when no handler is registered. Otherwise it unregisters the handler, logs a
// refusal, and always forgets both the token and the callback.
void WebView2View::remove_accelerator_handler() {
    if (!accelerator_token_ || !controller_) return;
    const HRESULT result = controller_->remove_AcceleratorKeyPressed(*accelerator_token_);
    if (FAILED(result)) {
        log::write(
            log::Level::Warn, log_target,
            "keyboard forwarding win32: failed to unregister WebView2 accelerator handler token=" +
                std::to_string(accelerator_token_->value) + "; error=" + hresult_text(result));
    }
    accelerator_token_.reset();
    callbacks_->on_accelerator = nullptr;
}

// Replaces any earlier handler. An empty function, or a call before the controller exists, leaves
// no handler at all.
void WebView2View::set_accelerator_handler(std::function<bool(const AcceleratorKey&)> handler) {
    remove_accelerator_handler();
    if (!handler || !controller_) return;
    callbacks_->on_accelerator = std::move(handler);
    const std::shared_ptr<Callbacks> callbacks = callbacks_;
    auto pressed = Handler<wv::ICoreWebView2AcceleratorKeyPressedEventHandler,
                           wv::ICoreWebView2Controller*,
                           wv::ICoreWebView2AcceleratorKeyPressedEventArgs*>::
        make([callbacks](wv::ICoreWebView2Controller*,
                         wv::ICoreWebView2AcceleratorKeyPressedEventArgs* args) {
            if (!callbacks->alive || !callbacks->on_accelerator || args == nullptr) return S_OK;
            wv::COREWEBVIEW2_KEY_EVENT_KIND kind{};
            UINT virtual_key = 0;
            INT lparam = 0;
            // Each getter runs only if the one before it succeeded, so the first failure is what
            // gets logged.
            HRESULT result = args->get_KeyEventKind(&kind);
            if (SUCCEEDED(result)) result = args->get_VirtualKey(&virtual_key);
            if (SUCCEEDED(result)) result = args->get_KeyEventLParam(&lparam);
            if (FAILED(result)) {
                log::write(
                    log::Level::Warn, log_target,
                    "keyboard forwarding win32: WebView2 accelerator handler failed; error=" +
                        hresult_text(result));
                return S_OK;
            }
            // Maps each kind to the key message a window would have received. For example,
            // SYSTEM_KEY_DOWN becomes WM_SYSKEYDOWN. An unknown kind is passed over without a
            // call.
            std::uint32_t message = 0;
            switch (kind) {
            case wv::COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN:
                message = WM_KEYDOWN;
                break;
            case wv::COREWEBVIEW2_KEY_EVENT_KIND_KEY_UP:
                message = WM_KEYUP;
                break;
            case wv::COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN:
                message = WM_SYSKEYDOWN;
                break;
            case wv::COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_UP:
                message = WM_SYSKEYUP;
                break;
            default:
                return S_OK;
            }
            // When the callback claims the key, Handled is set to TRUE, so the engine treats the
            // key as consumed. Otherwise the key goes on to the page as usual.
            if (callbacks->on_accelerator({message, virtual_key, lparam})) {
                result = args->put_Handled(TRUE);
                if (FAILED(result)) {
                    log::write(
                        log::Level::Warn, log_target,
                        "keyboard forwarding win32: WebView2 accelerator handler failed; error=" +
                            hresult_text(result));
                }
            }
            return S_OK;
        });
    wv::EventRegistrationToken token{};
    const HRESULT result = controller_->add_AcceleratorKeyPressed(pressed.get(), &token);
    if (FAILED(result)) {
        log::write(
            log::Level::Warn, log_target,
            "keyboard forwarding win32: failed to register WebView2 accelerator handler; error=" +
                hresult_text(result));
        // Clears the callback too, so that the state shows no handler, matching the missing token.
        callbacks_->on_accelerator = nullptr;
        return;
    }
    accelerator_token_ = token;
}

// Turns off monitor detection, switches to raw-pixel bounds, and then sets the scale. Each step
// runs only if every earlier one succeeded, and the first failure is returned.
Result<Unit> WebView2View::apply_rasterization_scale(double scale) {
    // Without ICoreWebView2Controller3 the runtime follows the monitor itself (the report says so).
    if (!controller3_) return Unit{};
    BOOL detect = FALSE;
    HRESULT result = controller3_->get_ShouldDetectMonitorScaleChanges(&detect);
    // Writes only what differs. For example, if detection is already off, no put_ call is made for
    // it.
    if (SUCCEEDED(result) && detect)
        result = controller3_->put_ShouldDetectMonitorScaleChanges(FALSE);
    wv::COREWEBVIEW2_BOUNDS_MODE mode{};
    if (SUCCEEDED(result)) result = controller3_->get_BoundsMode(&mode);
    if (SUCCEEDED(result) && mode != wv::COREWEBVIEW2_BOUNDS_MODE_USE_RAW_PIXELS)
        result = controller3_->put_BoundsMode(wv::COREWEBVIEW2_BOUNDS_MODE_USE_RAW_PIXELS);
    double current = 0.0;
    if (SUCCEEDED(result)) result = controller3_->get_RasterizationScale(&current);
    // Writes the scale only when it differs by more than 1e-9. For example, a current 1.0 and a
    // requested 1.5 cause a write; a current 1.5 causes none.
    if (SUCCEEDED(result) && std::abs(current - scale) > 1e-9)
        result = controller3_->put_RasterizationScale(scale);
    if (FAILED(result)) return Result<Unit>::failure(hresult_text(result));
    return Unit{};
}

std::string WebView2View::controller_report() const {
    if (!controller_) return "not yet created";
    RECT bounds{};
    std::string text = "bounds=";
    if (SUCCEEDED(controller_->get_Bounds(&bounds))) {
        text += "(" + std::to_string(bounds.left) + "," + std::to_string(bounds.top) + ")-(" +
                std::to_string(bounds.right) + "," + std::to_string(bounds.bottom) + ")";
    } else {
        text += "unknown";
    }
    text += " rasterization: ";
    if (!controller3_) return text + "unsupported by runtime";
    double scale = 0.0;
    BOOL detect = FALSE;
    wv::COREWEBVIEW2_BOUNDS_MODE mode{};
    // The getters' results are ignored. A failed getter leaves its default in place (0, FALSE, or
    // raw pixels from the zero-initialised mode), and the report shows that default.
    controller3_->get_RasterizationScale(&scale);
    controller3_->get_ShouldDetectMonitorScaleChanges(&detect);
    controller3_->get_BoundsMode(&mode);
    char number[32];
    std::snprintf(number, sizeof number, "%g", scale);
    return text + "scale=" + number + " detect_monitor_changes=" + (detect ? "true" : "false") +
           " bounds_mode=" +
           (mode == wv::COREWEBVIEW2_BOUNDS_MODE_USE_RAW_PIXELS ? "raw_pixels"
                                                                : "rasterization_scale");
}

class WebView2Backend final : public WebViewBackend {
  public:
    // Reports whether webview2_runtime can find a runtime. available gives the same answer.
    bool installed() const override { return webview2_runtime::find().has_value(); }
    bool available() override { return installed(); }

    // Loads the runtime entry, enters a single-threaded apartment, and builds the view. If build
    // fails, the view is destroyed here, and its destructor undoes whatever build managed to set
    // up.
    Result<std::unique_ptr<WebView>> create(WebViewConfig config) override {
        using CreateResult = Result<std::unique_ptr<WebView>>;
        auto entry = webview2_runtime::load();
        if (!entry) return CreateResult::failure(entry.error());
        // WebView2 needs a single-threaded apartment; a host that chose otherwise gets the
        // runtime's own error.
        const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        // SUCCEEDED also covers an apartment that was already entered. That call still counts as
        // one use, so the view's CoUninitialize balances it.
        auto view = std::make_unique<WebView2View>(SUCCEEDED(com));
        if (auto built = view->build(config, *entry); !built)
            return CreateResult::failure(built.error());
        return std::unique_ptr<WebView>(std::move(view));
    }

    // WebView2 serves custom protocols under http://<name>.localhost/.
    std::string custom_protocol_url(const std::string& protocol) const override {
        // This address falls under the filter that install_handlers adds for the same protocol.
        return "http://" + protocol + ".localhost/fetch";
    }
};

} // namespace

// Returns the WebView2 backend as this platform's web view backend.
std::unique_ptr<WebViewBackend> make_platform_web_view_backend() {
    return std::make_unique<WebView2Backend>();
}

} // namespace nivora::platform

#endif
