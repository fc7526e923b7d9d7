// Linked into every test executable: before any test runs, the preset root and the per-user
// folders point into the build tree unless the environment already names them, so no test reads
// or writes the user's own presets and settings.
#include <cstdlib>
#include <string>

namespace {

void set_default(const char* name, const std::string& value) {
#ifdef _WIN32
    if (std::getenv(name) == nullptr) _putenv_s(name, value.c_str());
#else
    setenv(name, value.c_str(), 0);
#endif
}

const bool applied = [] {
    set_default("PROGRAMDATA", NIVORA_TEST_HOME "/programdata");
    set_default("XDG_DATA_HOME", NIVORA_TEST_HOME "/data");
    set_default("XDG_CONFIG_HOME", NIVORA_TEST_HOME "/config");
    return true;
}();

} // namespace
