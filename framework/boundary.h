// The one way code crosses a C boundary (CLAP callbacks, GLib/WebKit handlers, window
// procedures, threads we start): run the body, and if anything escapes, call the panic handler
// and return the failure value instead. Nothing ever propagates into the host.
#pragma once

#include <type_traits>
#include <utility>

namespace nivora {

template <class R, class Body, class OnPanic>
R catch_at_boundary(R failure, Body&& body, OnPanic&& on_panic) noexcept {
    try {
        return std::forward<Body>(body)();
    } catch (...) {
        try {
            std::forward<OnPanic>(on_panic)();
        } catch (...) {
        }
        return failure;
    }
}

template <class Body, class OnPanic>
void catch_at_boundary_void(Body&& body, OnPanic&& on_panic) noexcept {
    try {
        std::forward<Body>(body)();
    } catch (...) {
        try {
            std::forward<OnPanic>(on_panic)();
        } catch (...) {
        }
    }
}

} // namespace nivora
