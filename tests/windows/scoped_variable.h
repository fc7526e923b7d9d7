// Sets or removes one environment variable of the process (the block GetEnvironmentVariableW
// reads) for a test, and puts the old value back.
#pragma once

#include "platform/windows/windows_api.h"

#include <optional>
#include <string>

namespace nivora::windows_test {

class ScopedVariable {
  public:
    explicit ScopedVariable(std::wstring name) : name_(std::move(name)) {
        const DWORD size = GetEnvironmentVariableW(name_.c_str(), nullptr, 0);
        if (size > 0) {
            std::wstring value(size, L'\0');
            value.resize(GetEnvironmentVariableW(name_.c_str(), value.data(), size));
            saved_ = value;
        }
    }
    ~ScopedVariable() {
        SetEnvironmentVariableW(name_.c_str(), saved_ ? saved_->c_str() : nullptr);
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

    void set(const std::wstring& value) { SetEnvironmentVariableW(name_.c_str(), value.c_str()); }
    void remove() { SetEnvironmentVariableW(name_.c_str(), nullptr); }

  private:
    std::wstring name_;
    std::optional<std::wstring> saved_;
};

} // namespace nivora::windows_test
