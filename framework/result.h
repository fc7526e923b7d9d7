// Errors are values: a Result holds either a value or an error text.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace nivora {

// The value type of a Result that reports only success or failure, as in Result<Unit>.
struct Unit {};

template <class T, class E = std::string>
class Result {
public:
    // Implicit, so a function can return a plain T. Failures go through the named factory, whose
    // index tag keeps the two alternatives apart even when T and E are the same type.
    Result(T value) : data_(std::in_place_index<0>, std::move(value)) {}
    static Result failure(E error) { return Result(std::in_place_index<1>, std::move(error)); }

    bool ok() const { return data_.index() == 0; }
    explicit operator bool() const { return ok(); }
    // std::get throws std::bad_variant_access on the wrong alternative, so check ok() before
    // value() or error().
    T& value() { return std::get<0>(data_); }
    const T& value() const { return std::get<0>(data_); }
    T& operator*() { return value(); }
    const T& operator*() const { return value(); }
    T* operator->() { return &value(); }
    const E& error() const { return std::get<1>(data_); }

private:
    template <std::size_t I, class V>
    Result(std::in_place_index_t<I> tag, V&& v) : data_(tag, std::forward<V>(v)) {}
    std::variant<T, E> data_;
};

} // namespace nivora
