/*
 * Keeps up to four temporary paths in static slots; on SIGINT, SIGTERM or SIGHUP the handler
 * unlinks every used slot, restores the default action and raises the signal again, so the process
 * ends by that signal.
 */
#include "tools/nivora_render/temp_file_registry.h"

#include <climits>
#include <csignal>
#include <cstring>
#include <initializer_list>
#include <unistd.h>

namespace nivora::render {
namespace {

// Fixed storage: the handler may only touch plain memory and call async-signal-safe functions.
struct Slot {
    char path[PATH_MAX];
    volatile std::sig_atomic_t used;
};
Slot slots[4];

extern "C" void remove_temp_files_and_die(int signal_number) {
    for (Slot& slot : slots) {
        if (slot.used != 0) ::unlink(slot.path);
    }
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

} // namespace

void install_temp_file_cleanup() {
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) std::signal(signal_number, remove_temp_files_and_die);
}

bool remember_temp_file(const char* path) {
    // A path that does not fit with its terminator is refused rather than truncated.
    if (std::strlen(path) >= PATH_MAX) return false;
    for (Slot& slot : slots) {
        if (slot.used != 0) continue;
        std::strcpy(slot.path, path);
        slot.used = 1; // only after the path is complete
        return true;
    }
    return false;
}

void forget_temp_file(const char* path) {
    for (Slot& slot : slots) {
        // Clears every slot holding this path, so a path registered twice is fully forgotten.
        if (slot.used != 0 && std::strcmp(slot.path, path) == 0) slot.used = 0;
    }
}

} // namespace nivora::render
