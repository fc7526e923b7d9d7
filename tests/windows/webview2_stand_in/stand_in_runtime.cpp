// A stand-in for the WebView2 runtime's embedded browser DLL, for tests under Wine: it exports
// the runtime's environment entry point and implements the interfaces of webview2_abi.h without
// any web engine. Every call that changes something is recorded; tests drive the events a
// document would raise (navigation, a web message, a resource request, an accelerator key)
// through the stand_in_* exports, and count the stand-in's live objects and the references it
// holds on the plug-in's objects. Creation completes later through this thread's messages, as
// the real runtime's does.
#include "platform/windows/webview2_abi.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// COM objects end through Release, never through delete on an interface.
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

namespace {

using namespace nivora::webview2;

// Every recorded call in order, one string each; stand_in_calls joins them and stand_in_clear
// empties them, so a test usually clears the log before the step it checks.
std::vector<std::string> calls;
int live_objects = 0;
// Held raises it when it takes a reference and lowers it on reset; the environment entry point
// raises and lowers it around its short-lived options reference.
int held_references = 0;
// The entry point takes this with std::exchange and puts S_OK back, so a failure set by
// stand_in_fail_next_environment affects exactly one creation.
HRESULT next_environment_result = S_OK;

// A null pointer gives an empty string. Passing -1 as the length makes the first call's size count
// the terminator, so L"ab" gives size 3 and a string of 2 characters.
std::string utf8(const wchar_t* text) {
    if (text == nullptr) return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    // A failed conversion returns 0, leaving the result empty; the second call writes size bytes,
    // the last being the terminator, which lands on the string's own terminating position.
    std::string out(size > 0 ? size - 1 : 0, '\0');
    if (size > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    return out;
}

// One line per call: a script is recorded up to its first line break.
void record(std::string call) {
    // For example "ExecuteScript a();\nb();" is logged as "ExecuteScript a();".
    if (const auto end = call.find('\n'); end != std::string::npos) call.resize(end);
    calls.push_back(std::move(call));
}

// LPWSTR out-parameters of these interfaces are CoTaskMemAlloc memory that the caller frees with
// CoTaskMemFree; the copy includes the terminator, so an empty text gives a one-character buffer
// holding only the terminator.
HRESULT task_copy(const std::wstring& text, LPWSTR* out) {
    if (out == nullptr) return E_POINTER;
    *out = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
    if (*out == nullptr) return E_OUTOFMEMORY;
    std::copy(text.c_str(), text.c_str() + text.size() + 1, *out);
    return S_OK;
}

// A reference the stand-in holds on one of the plug-in's objects.
template <class T>
class Held {
  public:
    Held() = default;
    // A null object holds and counts nothing, so a default-constructed or moved-from Held is empty
    // and its reset does nothing.
    explicit Held(T* object) : object_(object) {
        if (object_ != nullptr) {
            object_->AddRef();
            ++held_references;
        }
    }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    // A move transfers the reference without touching held_references, so each reference is
    // counted once however often the Held moves, for example into the map in Registrations::add.
    Held(Held&& other) noexcept : object_(other.object_) { other.object_ = nullptr; }
    // Any reference this Held already had is released before it takes over the other's.
    Held& operator=(Held&& other) noexcept {
        reset();
        object_ = other.object_;
        other.object_ = nullptr;
        return *this;
    }
    ~Held() { reset(); }
    // Releases at most once: object_ is cleared, so a destructor after an explicit reset does
    // nothing.
    void reset() {
        if (object_ != nullptr) {
            object_->Release();
            --held_references;
            object_ = nullptr;
        }
    }
    T* get() const { return object_; }

  private:
    T* object_ = nullptr;
};

// Completions run from this thread's message loop, never inside the call that asked for them.
std::deque<std::function<void()>> queued;
// A message-only window created by the first call to later; its procedure drains queued.
HWND queue_window = nullptr;

// On WM_APP each item is moved out before it runs, and the loop checks for emptiness again each
// time, so work that an item queues runs in the same drain. Several posts can precede one drain;
// the later ones find the queue empty and do nothing.
LRESULT CALLBACK queue_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_APP) {
        while (!queued.empty()) {
            auto next = std::move(queued.front());
            queued.pop_front();
            next();
        }
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

// Work runs only when this thread next dispatches messages, so a test must pump messages before
// any completion or deferred event happens. The window class and window are made on the first
// call, on the calling thread, which ties the queue to that thread.
void later(std::function<void()> work) {
    if (queue_window == nullptr) {
        WNDCLASSW window_class{};
        window_class.lpfnWndProc = queue_procedure;
        window_class.hInstance = GetModuleHandleW(nullptr);
        window_class.lpszClassName = L"NivoraStandInQueue";
        RegisterClassW(&window_class);
        queue_window = CreateWindowExW(0, L"NivoraStandInQueue", L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                       nullptr, window_class.hInstance, nullptr);
    }
    queued.push_back(std::move(work));
    PostMessageW(queue_window, WM_APP, 0, 0);
}

template <class Interface>
class Object : public Interface {
  public:
    Object() { ++live_objects; }
    virtual ~Object() { --live_objects; }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID requested, void** out) override {
        if (out == nullptr) return E_POINTER;
        // answers is virtual so Controller can accept the ids of the earlier controller interfaces
        // as well as its own.
        if (IsEqualIID(requested, IID_IUnknown) || answers(requested)) {
            *out = static_cast<Interface*>(this);
            this->AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }

  protected:
    virtual bool answers(REFIID requested) const { return IsEqualIID(requested, Interface::iid); }

  private:
    // The reference owned by the creator, who either hands it on (as the completions do through
    // Invoke before releasing) or drops it with Release.
    ULONG references_ = 1;
};

// Releases the creator's reference when it goes.
template <class T>
struct Owned {
    // Wraps an object fresh from new so its creator's reference is released at scope end; handlers
    // that took their own reference with AddRef keep it alive past that point.
    T* object;
    explicit Owned(T* made) : object(made) {}
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    ~Owned() { object->Release(); }
};

// Each setting starts at TRUE; its getter returns the stored value without logging, and its setter
// stores and logs the value as a number, so put_IsStatusBarEnabled(FALSE) logs
// "settings.IsStatusBarEnabled 0".
class Settings final : public Object<ICoreWebView2Settings> {
  public:
// Expands to the field name##_ with its initial value, the getter and the logging setter for one
// BOOL setting.
#define NIVORA_STAND_IN_SETTING(name, initial)                                                     \
    BOOL name##_ = initial;                                                                        \
    HRESULT STDMETHODCALLTYPE get_##name(BOOL* value) override {                                   \
        if (value == nullptr) return E_POINTER;                                                    \
        *value = name##_;                                                                          \
        return S_OK;                                                                               \
    }                                                                                              \
    HRESULT STDMETHODCALLTYPE put_##name(BOOL value) override {                                    \
        name##_ = value;                                                                           \
        record(std::string("settings.") + #name + " " + std::to_string(value));                    \
        return S_OK;                                                                               \
    }
    NIVORA_STAND_IN_SETTING(IsScriptEnabled, TRUE)
    NIVORA_STAND_IN_SETTING(IsWebMessageEnabled, TRUE)
    NIVORA_STAND_IN_SETTING(AreDefaultScriptDialogsEnabled, TRUE)
    NIVORA_STAND_IN_SETTING(IsStatusBarEnabled, TRUE)
    NIVORA_STAND_IN_SETTING(AreDevToolsEnabled, TRUE)
    NIVORA_STAND_IN_SETTING(AreDefaultContextMenusEnabled, TRUE)
    NIVORA_STAND_IN_SETTING(AreHostObjectsAllowed, TRUE)
    NIVORA_STAND_IN_SETTING(IsZoomControlEnabled, TRUE)
    NIVORA_STAND_IN_SETTING(IsBuiltInErrorPageEnabled, TRUE)
#undef NIVORA_STAND_IN_SETTING
};

// Arguments for one NavigationStarting raise. raise_navigation reads cancel after every handler
// has run, so the last put_Cancel from any handler decides. The other answers are fixed:
// user-initiated, not redirected, navigation id 1, no request headers.
class NavigationArgs final : public Object<ICoreWebView2NavigationStartingEventArgs> {
  public:
    explicit NavigationArgs(std::wstring uri) : uri_(std::move(uri)) {}
    bool cancel = false;
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return task_copy(uri_, uri); }
    HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override {
        *value = TRUE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* value) override {
        *value = FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_RequestHeaders(ICoreWebView2HttpRequestHeaders**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* value) override {
        *value = cancel;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Cancel(BOOL value) override {
        // Any nonzero BOOL counts as cancelling.
        cancel = value != FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override {
        *id = 1;
        return S_OK;
    }

  private:
    std::wstring uri_;
};

// Carries the text posted by stand_in_post_web_message; the source reported is always about:blank.
class MessageArgs final : public Object<ICoreWebView2WebMessageReceivedEventArgs> {
  public:
    explicit MessageArgs(std::wstring text) : text_(std::move(text)) {}
    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) override {
        return task_copy(L"about:blank", source);
    }
    HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* json) override {
        // The JSON form is the text between double quotes with no escaping: L"hi" gives L"\"hi\"".
        return task_copy(L"\"" + text_ + L"\"", json);
    }
    HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* text) override {
        return task_copy(text_, text);
    }

  private:
    std::wstring text_;
};

// A read-only request: the setters return E_NOTIMPL and get_Content reports a null stream, so a
// handler never sees a request body.
class Request final : public Object<ICoreWebView2WebResourceRequest> {
  public:
    Request(std::wstring method, std::wstring uri)
        : method_(std::move(method)), uri_(std::move(uri)) {}
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return task_copy(uri_, uri); }
    HRESULT STDMETHODCALLTYPE put_Uri(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) override {
        return task_copy(method_, method);
    }
    HRESULT STDMETHODCALLTYPE put_Method(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Content(IStream** content) override {
        *content = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Content(IStream*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpRequestHeaders**) override {
        return E_NOTIMPL;
    }

  private:
    std::wstring method_;
    std::wstring uri_;
};

// Filled by Environment::CreateWebResourceResponse, which copies the whole content stream into
// body; stand_in_request formats status, reason, headers and body into its answer. No content
// stream or header object is offered back.
class Response final : public Object<ICoreWebView2WebResourceResponse> {
  public:
    std::string body;
    int status = 0;
    std::wstring reason;
    std::wstring headers;
    HRESULT STDMETHODCALLTYPE get_Content(IStream**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Content(IStream*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpResponseHeaders**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_StatusCode(int* value) override {
        *value = status;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_StatusCode(int value) override {
        status = value;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_ReasonPhrase(LPWSTR* value) override {
        return task_copy(reason, value);
    }
    HRESULT STDMETHODCALLTYPE put_ReasonPhrase(LPCWSTR value) override {
        reason = value;
        return S_OK;
    }
};

// Holds the creator's reference on its Request from construction and one reference on the current
// response; the destructor drops both.
class ResourceArgs final : public Object<ICoreWebView2WebResourceRequestedEventArgs> {
  public:
    ResourceArgs(std::wstring method, std::wstring uri)
        : request_(new Request(std::move(method), std::move(uri))) {}
    ~ResourceArgs() override {
        request_->Release();
        if (response != nullptr) response->Release();
    }
    Response* response = nullptr;
    // Each call adds a reference that the caller must release.
    HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) override {
        request_->AddRef();
        *request = request_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Response(ICoreWebView2WebResourceResponse** out) override {
        *out = response;
        if (response != nullptr) response->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* value) override {
        // Only responses this runtime made are accepted, as the real one does.
        if (response != nullptr) response->Release();
        response = static_cast<Response*>(value);
        if (response != nullptr) response->AddRef();
        return S_OK;
    }
    // With no deferral a handler must set its response before its Invoke returns for
    // stand_in_request to see it.
    HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE
    get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT* context) override {
        *context = COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL;
        return S_OK;
    }

  private:
    Request* request_;
};

// stand_in_accelerator_key reads handled after every handler has run; the physical key status
// reported is all zeros.
class KeyArgs final : public Object<ICoreWebView2AcceleratorKeyPressedEventArgs> {
  public:
    KeyArgs(COREWEBVIEW2_KEY_EVENT_KIND kind, UINT key, INT lparam)
        : kind_(kind), key_(key), lparam_(lparam) {}
    BOOL handled = FALSE;
    HRESULT STDMETHODCALLTYPE get_KeyEventKind(COREWEBVIEW2_KEY_EVENT_KIND* kind) override {
        *kind = kind_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_VirtualKey(UINT* key) override {
        *key = key_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_KeyEventLParam(INT* lparam) override {
        *lparam = lparam_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE
    get_PhysicalKeyStatus(COREWEBVIEW2_PHYSICAL_KEY_STATUS* status) override {
        *status = {};
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Handled(BOOL* value) override {
        *value = handled;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override {
        handled = value;
        return S_OK;
    }

  private:
    COREWEBVIEW2_KEY_EVENT_KIND kind_;
    UINT key_;
    INT lparam_;
};

// Event handlers by registration token.
template <class Handler>
class Registrations {
  public:
    // Tokens count 1, 2, 3 per Registrations and are never reused, so removing a stale token finds
    // nothing and returns E_INVALIDARG. Adding the same handler twice gives two tokens and two
    // calls per raise. Each handler stays counted in held_references until removed or cleared.
    HRESULT add(Handler* handler, EventRegistrationToken* token, const char* name) {
        if (handler == nullptr || token == nullptr) return E_POINTER;
        token->value = ++next_;
        handlers_.emplace(token->value, Held<Handler>(handler));
        record(std::string("add_") + name);
        return S_OK;
    }
    HRESULT remove(EventRegistrationToken token, const char* name) {
        // Logged even when the token is unknown.
        record(std::string("remove_") + name);
        return handlers_.erase(token.value) == 1 ? S_OK : E_INVALIDARG;
    }
    // Releases every handler's reference; the view and controller call it when they close.
    void clear() { handlers_.clear(); }
    // Runs a snapshot of the handlers in token order, which is registration order; handlers added
    // during a run wait for the next raise. Each call takes its own reference around Invoke so a
    // handler that removes itself is not destroyed mid-call. Returns the snapshot's size; Invoke's
    // results are ignored.
    template <class... Args>
    int invoke(Args... args) {
        // A handler may remove itself while it runs.
        std::vector<Handler*> now;
        for (auto& [token, held] : handlers_)
            now.push_back(held.get());
        for (Handler* handler : now) {
            handler->AddRef();
            handler->Invoke(args...);
            handler->Release();
        }
        return static_cast<int>(now.size());
    }

  private:
    std::int64_t next_ = 0;
    std::map<std::int64_t, Held<Handler>> handlers_;
};

// The view reached through the controller. It owns one reference on its Settings and keeps three
// handler registries that the stand_in_* exports raise, plus the resource filters that
// stand_in_request checks; Controller::close sets closed and empties the registries.
class WebView final : public Object<ICoreWebView2> {
  public:
    WebView() : settings_(new Settings()) {}
    ~WebView() override { settings_->Release(); }

    Registrations<ICoreWebView2NavigationStartingEventHandler> navigation;
    Registrations<ICoreWebView2WebMessageReceivedEventHandler> messages;
    Registrations<ICoreWebView2WebResourceRequestedEventHandler> resources;
    // URI patterns in the order added, duplicates kept; the context is logged but not stored, so
    // stand_in_request matches on the URI alone.
    std::vector<std::wstring> filters;
    bool closed = false;

    // Releases every event handler; the view object itself lives on while anyone still holds a
    // reference.
    void close() {
        closed = true;
        navigation.clear();
        messages.clear();
        resources.clear();
    }

    HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) override {
        settings_->AddRef();
        *settings = settings_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) override {
        return task_copy(L"about:blank", uri);
    }
    HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
        // Only logs: no NavigationStarting is raised here, tests raise one through
        // stand_in_navigate.
        record("Navigate " + utf8(uri));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR html) override {
        // Logs the HTML's length in wide characters rather than the HTML itself.
        record("NavigateToString " + std::to_string(std::wstring(html).size()));
        // Like the real runtime, the document's load starts as a navigation of its own.
        AddRef();
        later([this] {
            // If the controller closed before the message loop got here, nothing is raised or
            // logged.
            if (!closed)
                record(raise_navigation(L"data:text/html;charset=utf-8;base64,")
                           ? "document load cancelled"
                           : "document loaded");
            Release();
        });
        return S_OK;
    }
    // True when a handler cancelled it.
    bool raise_navigation(const std::wstring& uri);
    HRESULT STDMETHODCALLTYPE
    add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                           EventRegistrationToken* token) override {
        return navigation.add(handler, token, "NavigationStarting");
    }
    HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventRegistrationToken token) override {
        return navigation.remove(token, "NavigationStarting");
    }
    HRESULT STDMETHODCALLTYPE add_ContentLoading(ICoreWebView2ContentLoadingEventHandler*,
                                                 EventRegistrationToken*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_ContentLoading(EventRegistrationToken) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE add_SourceChanged(ICoreWebView2SourceChangedEventHandler*,
                                                EventRegistrationToken*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_SourceChanged(EventRegistrationToken) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE add_HistoryChanged(ICoreWebView2HistoryChangedEventHandler*,
                                                 EventRegistrationToken*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_HistoryChanged(EventRegistrationToken) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE add_NavigationCompleted(ICoreWebView2NavigationCompletedEventHandler*,
                                                      EventRegistrationToken*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_NavigationCompleted(EventRegistrationToken) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE add_FrameNavigationStarting(
        ICoreWebView2NavigationStartingEventHandler*, EventRegistrationToken*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_FrameNavigationStarting(EventRegistrationToken) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE add_FrameNavigationCompleted(
        ICoreWebView2NavigationCompletedEventHandler*, EventRegistrationToken*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_FrameNavigationCompleted(EventRegistrationToken) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE add_ScriptDialogOpening(ICoreWebView2ScriptDialogOpeningEventHandler*,
                                                      EventRegistrationToken*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_ScriptDialogOpening(EventRegistrationToken) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE add_PermissionRequested(ICoreWebView2PermissionRequestedEventHandler*,
                                                      EventRegistrationToken*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_PermissionRequested(EventRegistrationToken) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler*,
                                                EventRegistrationToken*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_ProcessFailed(EventRegistrationToken) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
        LPCWSTR script,
        ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) override {
        record("AddScriptToExecuteOnDocumentCreated " + utf8(script));
        // Ids are "1", "2", ... per view and reach the completion handler later. The shared_ptr
        // lets copies of the std::function share one Held, so the handler is referenced once until
        // the lambda is destroyed after running; a null handler leaves the Held empty and nothing
        // is called.
        const std::wstring id = std::to_wstring(++script_ids_);
        auto held = std::make_shared<
            Held<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>>(handler);
        later([held, id] {
            if (held->get() != nullptr) held->get()->Invoke(S_OK, id.c_str());
        });
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE RemoveScriptToExecuteOnDocumentCreated(LPCWSTR) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE
    ExecuteScript(LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* handler) override {
        record("ExecuteScript " + utf8(script));
        // Completes later with S_OK and the JSON result "null", whatever the script.
        auto held = std::make_shared<Held<ICoreWebView2ExecuteScriptCompletedHandler>>(handler);
        later([held] {
            if (held->get() != nullptr) held->get()->Invoke(S_OK, L"null");
        });
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE
    CapturePreview(COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT, IStream*,
                   ICoreWebView2CapturePreviewCompletedHandler*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Reload() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE
    add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* handler,
                           EventRegistrationToken* token) override {
        return messages.add(handler, token, "WebMessageReceived");
    }
    HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(EventRegistrationToken token) override {
        return messages.remove(token, "WebMessageReceived");
    }
    HRESULT STDMETHODCALLTYPE CallDevToolsProtocolMethod(
        LPCWSTR, LPCWSTR, ICoreWebView2CallDevToolsProtocolMethodCompletedHandler*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32* id) override {
        *id = GetCurrentProcessId();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_CanGoBack(BOOL* value) override {
        *value = FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_CanGoForward(BOOL* value) override {
        *value = FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GoBack() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GoForward() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDevToolsProtocolEventReceiver(
        LPCWSTR, ICoreWebView2DevToolsProtocolEventReceiver**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Stop() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler*,
                                                     EventRegistrationToken*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(EventRegistrationToken) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE add_DocumentTitleChanged(
        ICoreWebView2DocumentTitleChangedEventHandler*, EventRegistrationToken*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_DocumentTitleChanged(EventRegistrationToken) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_DocumentTitle(LPWSTR* title) override {
        return task_copy(L"", title);
    }
    HRESULT STDMETHODCALLTYPE AddHostObjectToScript(LPCWSTR, VARIANT*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE RemoveHostObjectFromScript(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OpenDevToolsWindow() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE
    add_ContainsFullScreenElementChanged(ICoreWebView2ContainsFullScreenElementChangedEventHandler*,
                                         EventRegistrationToken*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE
    remove_ContainsFullScreenElementChanged(EventRegistrationToken) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_ContainsFullScreenElement(BOOL* value) override {
        *value = FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE
    add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler* handler,
                             EventRegistrationToken* token) override {
        return resources.add(handler, token, "WebResourceRequested");
    }
    HRESULT STDMETHODCALLTYPE remove_WebResourceRequested(EventRegistrationToken token) override {
        return resources.remove(token, "WebResourceRequested");
    }
    HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(
        const LPCWSTR uri, const COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override {
        // The context enum is logged as its integer value.
        record("AddWebResourceRequestedFilter " + utf8(uri) + " " + std::to_string(context));
        filters.emplace_back(uri);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE RemoveWebResourceRequestedFilter(
        const LPCWSTR, const COREWEBVIEW2_WEB_RESOURCE_CONTEXT) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE add_WindowCloseRequested(
        ICoreWebView2WindowCloseRequestedEventHandler*, EventRegistrationToken*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_WindowCloseRequested(EventRegistrationToken) override {
        return E_NOTIMPL;
    }

  private:
    Settings* settings_;
    int script_ids_ = 0;
};

// The views not yet closed, newest last: events go to the newest.
std::vector<WebView*> open_views;
// The live controllers, newest last, for the accelerator keys.
class Controller;
// Pushed in the creation completion and erased only in the destructor, not on Close, so a closed
// controller still referenced stays listed and stand_in_accelerator_key skips it because
// get_CoreWebView2 fails.
std::vector<Controller*> open_controllers;

// Owns the child window made by the environment and one reference on its WebView; Close and the
// destructor share close. Visibility and bounds are applied to the child window while it exists,
// and the accelerator key registry is raised by stand_in_accelerator_key.
class Controller final : public Object<ICoreWebView2Controller3> {
  public:
    Controller(HWND parent, HWND window) : parent_(parent), window_(window), view_(new WebView()) {
        // The view becomes the newest at construction, before the creation handler has seen the
        // controller.
        open_views.push_back(view_);
    }
    ~Controller() override {
        // Closing first clears the handlers and the open_views entry while the view still exists;
        // the final Release then drops the controller's reference on it.
        close();
        std::erase(open_controllers, this);
        view_->Release();
    }

    Registrations<ICoreWebView2AcceleratorKeyPressedEventHandler> keys;

    HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* value) override {
        *value = visible_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL value) override {
        visible_ = value;
        record("put_IsVisible " + std::to_string(value));
        // SW_SHOWNA shows the window without activating it.
        if (window_ != nullptr) ShowWindow(window_, value ? SW_SHOWNA : SW_HIDE);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Bounds(RECT* bounds) override {
        *bounds = bounds_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override {
        bounds_ = bounds;
        record("put_Bounds " + std::to_string(bounds.left) + "," + std::to_string(bounds.top) +
               "," + std::to_string(bounds.right) + "," + std::to_string(bounds.bottom));
        // The rectangle becomes position and size: {10, 20, 110, 220} moves the window to 10,20 at
        // 100 by 200, with no repaint.
        if (window_ != nullptr)
            MoveWindow(window_, bounds.left, bounds.top, bounds.right - bounds.left,
                       bounds.bottom - bounds.top, FALSE);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_ZoomFactor(double* factor) override {
        *factor = 1.0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_ZoomFactor(double) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_ZoomFactorChanged(ICoreWebView2ZoomFactorChangedEventHandler*,
                                                    EventRegistrationToken*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_ZoomFactorChanged(EventRegistrationToken) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetBoundsAndZoomFactor(RECT, double) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) override {
        record("MoveFocus " + std::to_string(reason));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE add_MoveFocusRequested(ICoreWebView2MoveFocusRequestedEventHandler*,
                                                     EventRegistrationToken*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_MoveFocusRequested(EventRegistrationToken) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE add_GotFocus(ICoreWebView2FocusChangedEventHandler*,
                                           EventRegistrationToken*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_GotFocus(EventRegistrationToken) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_LostFocus(ICoreWebView2FocusChangedEventHandler*,
                                            EventRegistrationToken*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_LostFocus(EventRegistrationToken) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE
    add_AcceleratorKeyPressed(ICoreWebView2AcceleratorKeyPressedEventHandler* handler,
                              EventRegistrationToken* token) override {
        return keys.add(handler, token, "AcceleratorKeyPressed");
    }
    HRESULT STDMETHODCALLTYPE remove_AcceleratorKeyPressed(EventRegistrationToken token) override {
        return keys.remove(token, "AcceleratorKeyPressed");
    }
    HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND* parent) override {
        *parent = parent_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_ParentWindow(HWND parent) override {
        parent_ = parent;
        record("put_ParentWindow");
        return S_OK;
    }
    // Accepted and not logged.
    HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Close() override {
        record("Close");
        close();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** view) override {
        // Once closed the view is unreachable; stand_in_accelerator_key relies on this failure to
        // skip closed controllers.
        if (closed_) return E_FAIL;
        view_->AddRef();
        *view = view_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_DefaultBackgroundColor(COREWEBVIEW2_COLOR* color) override {
        *color = {255, 255, 255, 255};
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(COREWEBVIEW2_COLOR) override {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_RasterizationScale(double* scale) override {
        *scale = scale_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_RasterizationScale(double scale) override {
        scale_ = scale;
        char text[64];
        // %g gives the shortest form: 1.5 logs "put_RasterizationScale 1.5" and 2.0 logs
        // "put_RasterizationScale 2".
        std::snprintf(text, sizeof text, "put_RasterizationScale %g", scale);
        record(text);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_ShouldDetectMonitorScaleChanges(BOOL* value) override {
        *value = detect_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_ShouldDetectMonitorScaleChanges(BOOL value) override {
        detect_ = value;
        record("put_ShouldDetectMonitorScaleChanges " + std::to_string(value));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE add_RasterizationScaleChanged(
        ICoreWebView2RasterizationScaleChangedEventHandler*, EventRegistrationToken*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_RasterizationScaleChanged(EventRegistrationToken) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_BoundsMode(COREWEBVIEW2_BOUNDS_MODE* mode) override {
        *mode = mode_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_BoundsMode(COREWEBVIEW2_BOUNDS_MODE mode) override {
        mode_ = mode;
        record("put_BoundsMode " + std::to_string(mode));
        return S_OK;
    }

  protected:
    // Also accepts the two earlier controller interface ids, answering with the same object.
    bool answers(REFIID requested) const override {
        return IsEqualIID(requested, ICoreWebView2Controller::iid) ||
               IsEqualIID(requested, ICoreWebView2Controller2::iid) ||
               IsEqualIID(requested, ICoreWebView2Controller3::iid);
    }

  private:
    // Runs once: clears the key handlers, closes the view so its handlers go too, drops it from
    // open_views so the exports stop finding it, then destroys the child window. std::exchange
    // nulls window_ so later put_IsVisible and put_Bounds skip the window calls.
    void close() {
        if (closed_) return;
        closed_ = true;
        keys.clear();
        view_->close();
        std::erase(open_views, view_);
        if (window_ != nullptr) DestroyWindow(std::exchange(window_, nullptr));
    }

    HWND parent_;
    HWND window_;
    WebView* view_;
    bool closed_ = false;
    BOOL visible_ = FALSE;
    RECT bounds_{};
    double scale_ = 1.0;
    BOOL detect_ = TRUE;
    COREWEBVIEW2_BOUNDS_MODE mode_ = COREWEBVIEW2_BOUNDS_MODE_USE_RAW_PIXELS;
};

// Made by the environment entry point's completion; creates controllers asynchronously and
// response objects synchronously.
class Environment final : public Object<ICoreWebView2Environment> {
  public:
    HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
        HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override {
        record("CreateCoreWebView2Controller");
        // Logged before validation, so rejected calls also appear; an invalid parent or null
        // handler returns E_INVALIDARG and the handler is never called.
        if (!IsWindow(parent) || handler == nullptr) return E_INVALIDARG;
        // Like the real runtime: the view's window is a child of the parent from the start.
        static const bool registered = [] {
            WNDCLASSW window_class{};
            window_class.lpfnWndProc = DefWindowProcW;
            window_class.hInstance = GetModuleHandleW(nullptr);
            window_class.lpszClassName = L"NivoraStandInWebView";
            return RegisterClassW(&window_class) != 0;
        }();
        (void)registered;
        // The window is created at once, zero-sized and hidden since WS_VISIBLE is absent; if
        // creation fails it is null and the controller skips every window call.
        HWND window =
            CreateWindowExW(0, L"NivoraStandInWebView", L"", WS_CHILD | WS_CLIPCHILDREN, 0, 0, 0, 0,
                            parent, nullptr, GetModuleHandleW(nullptr), nullptr);
        auto held =
            std::make_shared<Held<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>>(
                handler);
        // The controller exists only once the message loop runs. The handler receives it with the
        // creator's reference still on, which is then released, so a handler that keeps no
        // reference of its own leaves it destroyed at once, its destructor closing it.
        later([held, parent, window] {
            auto* controller = new Controller(parent, window);
            open_controllers.push_back(controller);
            held->get()->Invoke(S_OK, controller);
            controller->Release();
        });
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE
    CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                              ICoreWebView2WebResourceResponse** out) override {
        auto* response = new Response();
        response->status = status;
        response->reason = reason != nullptr ? reason : L"";
        response->headers = headers != nullptr ? headers : L"";
        if (content != nullptr) {
            char buffer[4096];
            ULONG read = 0;
            // Reads 4096-byte chunks until Read fails or returns nothing: a 5000-byte stream gives
            // 4096, then 904, then 0.
            while (SUCCEEDED(content->Read(buffer, sizeof buffer, &read)) && read > 0)
                response->body.append(buffer, read);
        }
        record("CreateWebResourceResponse " + std::to_string(status));
        *out = response;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* version) override {
        return task_copy(L"130.0.2849.1", version);
    }
    HRESULT STDMETHODCALLTYPE add_NewBrowserVersionAvailable(
        ICoreWebView2NewBrowserVersionAvailableEventHandler*, EventRegistrationToken*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_NewBrowserVersionAvailable(EventRegistrationToken) override {
        return E_NOTIMPL;
    }
};

// Returns false when no handler is registered. The Owned releases the creator's reference on the
// arguments after cancel has been read; a handler that kept them keeps them alive.
bool WebView::raise_navigation(const std::wstring& uri) {
    auto* args = new NavigationArgs(uri);
    Owned<NavigationArgs> owned(args);
    navigation.invoke(static_cast<ICoreWebView2*>(this),
                      static_cast<ICoreWebView2NavigationStartingEventArgs*>(args));
    return args->cancel;
}

// Null when every view has closed; each stand_in_* export that raises a view event uses it.
WebView* newest_view() {
    return open_views.empty() ? nullptr : open_views.back();
}

bool matches(const std::wstring& filter, const std::wstring& uri) {
    if (!filter.empty() && filter.back() == L'*')
        return uri.compare(0, filter.size() - 1, filter, 0, filter.size() - 1) == 0;
    return uri == filter;
}

} // namespace

// What the tests and the plug-in find by name.
#define NIVORA_STAND_IN_EXPORT __attribute__((dllexport))

extern "C" {

// The options reference from QueryInterface is counted in held_references only while the browser
// arguments are read; freeing a null text with CoTaskMemFree does nothing. A null handler returns
// E_POINTER after logging and leaves next_environment_result unconsumed.
NIVORA_STAND_IN_EXPORT HRESULT STDMETHODCALLTYPE CreateWebViewEnvironmentWithOptionsInternal(
    bool check_running_instance, int runtime_type, LPCWSTR user_data_folder, IUnknown* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
    std::string arguments = "(none)";
    if (options != nullptr) {
        ICoreWebView2EnvironmentOptions* typed = nullptr;
        if (SUCCEEDED(options->QueryInterface(ICoreWebView2EnvironmentOptions::iid,
                                              reinterpret_cast<void**>(&typed)))) {
            ++held_references;
            LPWSTR text = nullptr;
            if (SUCCEEDED(typed->get_AdditionalBrowserArguments(&text))) arguments = utf8(text);
            CoTaskMemFree(text);
            typed->Release();
            --held_references;
        }
    }
    record("CreateEnvironment check=" + std::to_string(check_running_instance) +
           " type=" + std::to_string(runtime_type) + " folder=" + utf8(user_data_folder) +
           " arguments=" + arguments);
    if (handler == nullptr) return E_POINTER;
    const HRESULT result = std::exchange(next_environment_result, S_OK);
    auto held =
        std::make_shared<Held<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>>(handler);
    // A failed result reaches the handler with a null environment; on success the environment's
    // creator reference is released after Invoke, so it survives only if the handler kept a
    // reference.
    later([held, result] {
        if (FAILED(result)) {
            held->get()->Invoke(result, nullptr);
            return;
        }
        auto* environment = new Environment();
        held->get()->Invoke(S_OK, environment);
        environment->Release();
    });
    return S_OK;
}

// ---- For the tests ----

NIVORA_STAND_IN_EXPORT const char* stand_in_calls() {
    // A static buffer rebuilt on each call, so the pointer stays valid until the next call; every
    // entry ends in a newline, and an empty log gives the empty string.
    static std::string joined;
    joined.clear();
    for (const std::string& call : calls)
        joined += call + "\n";
    return joined.c_str();
}

NIVORA_STAND_IN_EXPORT void stand_in_clear() {
    // Only the log is emptied; the object and reference counters are untouched.
    calls.clear();
}

NIVORA_STAND_IN_EXPORT int stand_in_live_objects() {
    return live_objects;
}

NIVORA_STAND_IN_EXPORT int stand_in_held_references() {
    return held_references;
}

// The next environment creation completes with `result`.
NIVORA_STAND_IN_EXPORT void stand_in_fail_next_environment(HRESULT result) {
    next_environment_result = result;
}

// 1 when the plug-in cancelled the navigation, 0 when it let it proceed, -1 without a view.
NIVORA_STAND_IN_EXPORT int stand_in_navigate(const wchar_t* uri) {
    // The navigation is raised synchronously on the newest open view with the given URI.
    WebView* view = newest_view();
    if (view == nullptr) return -1;
    return view->raise_navigation(uri) ? 1 : 0;
}

// The document's window.chrome.webview.postMessage(text); answers how many handlers got it.
NIVORA_STAND_IN_EXPORT int stand_in_post_web_message(const wchar_t* text) {
    WebView* view = newest_view();
    if (view == nullptr) return -1;
    // The arguments are released once the handlers return; the result is the number of handlers
    // run, 0 when none is registered.
    Owned<MessageArgs> args(new MessageArgs(text));
    return view->messages.invoke(
        static_cast<ICoreWebView2*>(view),
        static_cast<ICoreWebView2WebMessageReceivedEventArgs*>(args.object));
}

// A request from the document: "<status> <reason>\n<headers>\n\n<body>" as answered, or "" when
// no filter matched or nobody answered.
NIVORA_STAND_IN_EXPORT const char* stand_in_request(const wchar_t* method, const wchar_t* uri) {
    // A static buffer reused on each call. The || stops calling matches once one filter has
    // matched. With status 200, reason OK, headers "Content-Type: text/plain" and body "hi" the
    // answer is "200 OK\nContent-Type: text/plain\n\nhi".
    static std::string answer;
    answer.clear();
    WebView* view = newest_view();
    if (view == nullptr) return answer.c_str();
    bool filtered = false;
    for (const std::wstring& filter : view->filters)
        filtered = filtered || matches(filter, uri);
    if (!filtered) return answer.c_str();
    Owned<ResourceArgs> args(new ResourceArgs(method, uri));
    view->resources.invoke(static_cast<ICoreWebView2*>(view),
                           static_cast<ICoreWebView2WebResourceRequestedEventArgs*>(args.object));
    if (Response* response = args.object->response) {
        answer = std::to_string(response->status) + " " + utf8(response->reason.c_str()) + "\n" +
                 utf8(response->headers.c_str()) + "\n\n" + response->body;
    }
    return answer.c_str();
}

// A key the engine treats as an accelerator: 1 when the plug-in marked it handled, 0 when not,
// -1 when no controller listens.
NIVORA_STAND_IN_EXPORT int stand_in_accelerator_key(int kind, unsigned virtual_key, int lparam) {
    // Returns -1 when no view is open, even if closed controllers remain. Controllers are walked
    // newest first, closed ones skipped, and the first open one decides: if it has no key handlers
    // the answer is -1 even when an older controller has some.
    if (open_views.empty()) return -1;
    // The newest controller is the one whose view is newest.
    for (auto it = open_controllers.rbegin(); it != open_controllers.rend(); ++it) {
        Controller* controller = *it;
        ICoreWebView2* view = nullptr;
        if (FAILED(controller->get_CoreWebView2(&view))) continue;
        // The view reference was taken only to see whether the controller is still open, so it is
        // dropped at once.
        view->Release();
        Owned<KeyArgs> args(
            new KeyArgs(static_cast<COREWEBVIEW2_KEY_EVENT_KIND>(kind), virtual_key, lparam));
        if (controller->keys.invoke(
                static_cast<ICoreWebView2Controller*>(controller),
                static_cast<ICoreWebView2AcceleratorKeyPressedEventArgs*>(args.object)) == 0)
            return -1;
        return args.object->handled ? 1 : 0;
    }
    return -1;
}

} // extern "C"
