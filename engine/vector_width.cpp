/*
 * Decides whether the eight-wide band loops may run, combining a processor check made once with a
 * process-wide switch the main thread can turn off.
 */
#include "engine/vector_width.h"

#include "engine/float8.h"

#include <atomic>

namespace nivora::engine {
namespace {

std::atomic<bool> g_wide_disabled{false};

bool detect_avx2() {
#if NIVORA_HAVE_FLOAT8
    // Also checks that the OS saves the 256-bit registers.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
#else
    return false;
#endif
}

} // namespace

bool wide_vectors_supported() {
    // A function-local static, so the check runs on the first call only and later calls return the
    // cached answer.
    static const bool supported = detect_avx2();
    return supported;
}

bool wide_vectors_enabled() {
    return wide_vectors_supported() && !g_wide_disabled.load(std::memory_order_relaxed);
}

void set_wide_vectors_enabled(bool enabled) {
    g_wide_disabled.store(!enabled, std::memory_order_relaxed);
}

} // namespace nivora::engine
