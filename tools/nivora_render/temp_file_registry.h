// Temporary output files still being written. An interrupt (Ctrl-C, SIGTERM, SIGHUP) removes
// them before the tool dies, so no partial file is ever left behind.
#pragma once

namespace nivora::render {

// Installs the signal handlers; call once at start-up.
void install_temp_file_cleanup();

// Returns false when the registry is full (the file is then not cleaned up on a signal).
bool remember_temp_file(const char* path);
void forget_temp_file(const char* path);

} // namespace nivora::render
