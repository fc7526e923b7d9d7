// Small COM helpers for the WebView2 backend: an owning interface pointer, and handler objects
// whose Invoke forwards to a function. Exceptions never cross into the caller of Invoke.
#pragma once

#include "platform/windows/windows_api.h"

#include <atomic>
#include <functional>
#include <objbase.h>
#include <utility>

// Objects here end through Release, never through delete on an interface.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

namespace nivora::platform::com {

template <class T>
class ComPtr {
  public:
    ComPtr() = default;
    ComPtr(const ComPtr& other) : ptr_(other.ptr_) {
        if (ptr_ != nullptr) ptr_->AddRef();
    }
    ComPtr(ComPtr&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
    ComPtr& operator=(ComPtr other) noexcept {
        std::swap(ptr_, other.ptr_);
        return *this;
    }
    ~ComPtr() { reset(); }

    // Takes over a reference the caller already holds.
    static ComPtr adopt(T* ptr) {
        ComPtr result;
        result.ptr_ = ptr;
        return result;
    }
    // Adds a reference of its own.
    static ComPtr share(T* ptr) {
        if (ptr != nullptr) ptr->AddRef();
        return adopt(ptr);
    }

    void reset() {
        if (ptr_ != nullptr) std::exchange(ptr_, nullptr)->Release();
    }
    T* get() const { return ptr_; }
    T* operator->() const { return ptr_; }
    explicit operator bool() const { return ptr_ != nullptr; }
    // For out parameters: releases what is held first.
    T** put() {
        reset();
        return &ptr_;
    }

    template <class U>
    ComPtr<U> query() const {
        ComPtr<U> result;
        if (ptr_ != nullptr &&
            FAILED(ptr_->QueryInterface(U::iid, reinterpret_cast<void**>(result.put())))) {
            result.reset();
        }
        return result;
    }

  private:
    T* ptr_ = nullptr;
};

// A COM object implementing the one-method interface `Interface` (an event or completion
// handler) by calling `function`. Starts with one reference, held by whoever made it.
template <class Interface, class... Args>
class Handler final : public Interface {
  public:
    explicit Handler(std::function<HRESULT(Args...)> function) : function_(std::move(function)) {}

    static ComPtr<Interface> make(std::function<HRESULT(Args...)> function) {
        return ComPtr<Interface>::adopt(new Handler(std::move(function)));
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID requested, void** object) override {
        if (object == nullptr) return E_POINTER;
        if (IsEqualIID(requested, IID_IUnknown) || IsEqualIID(requested, Interface::iid)) {
            *object = static_cast<Interface*>(this);
            this->AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE Invoke(Args... args) override {
        try {
            return function_(args...);
        } catch (...) {
            return E_FAIL;
        }
    }

  private:
    ~Handler() = default;
    std::atomic<ULONG> references_{1};
    std::function<HRESULT(Args...)> function_;
};

// A wide string from the engine, freed with CoTaskMemFree.
class TaskString {
  public:
    TaskString() = default;
    TaskString(const TaskString&) = delete;
    TaskString& operator=(const TaskString&) = delete;
    ~TaskString() { CoTaskMemFree(text_); }
    LPWSTR* put() {
        CoTaskMemFree(text_);
        text_ = nullptr;
        return &text_;
    }
    const wchar_t* get() const { return text_ != nullptr ? text_ : L""; }

  private:
    LPWSTR text_ = nullptr;
};

} // namespace nivora::platform::com

#pragma GCC diagnostic pop
