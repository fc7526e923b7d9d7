// Setting and clearing environment variables from tests, on POSIX and on Windows alike. On
// Windows the C runtime's copy and the process environment block both change, so std::getenv
// and GetEnvironmentVariableW agree.
#pragma once

#include <cstdlib>
#include <string>

namespace nivora::testing {

inline void set_environment(const std::string& name, const std::string& value) {
#if defined(_WIN32)
    _putenv_s(name.c_str(), value.c_str());
#else
    ::setenv(name.c_str(), value.c_str(), 1);
#endif
}

inline void unset_environment(const std::string& name) {
#if defined(_WIN32)
    // An empty value removes the variable.
    _putenv_s(name.c_str(), "");
#else
    ::unsetenv(name.c_str());
#endif
}

} // namespace nivora::testing
