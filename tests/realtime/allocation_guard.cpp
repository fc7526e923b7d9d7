/*
 * Replaces the malloc family and free with exported definitions that forward to glibc's __libc_*
 * entry points and add to two process-wide counters, but only on a thread whose thread_local flag
 * is armed. AllocationGuard zeroes both counters and arms its own thread; its destructor disarms
 * it; the accessors read the shared counters. So two guards alive on different threads reset and
 * add to the same totals.
 */
#include "tests/realtime/allocation_guard.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>

extern "C" {
// Forwarding to these internal names rather than to malloc itself keeps the definitions below from
// calling themselves.
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);
}

namespace {

// Plain thread_local bool: constant-initialised, so reading it never allocates.
thread_local bool armed = false;
std::atomic<std::size_t> allocation_count{0};
std::atomic<std::size_t> free_count{0};

// Set NIVORA_ALLOCATION_GUARD_ABORT=1 to stop at the first counted call (under a debugger).
bool abort_on_allocation() {
    // Computed once, at the first call; any value not starting with '1', such as "true", leaves
    // abort off.
    static const bool value = [] {
        const char* v = std::getenv("NIVORA_ALLOCATION_GUARD_ABORT");
        return v != nullptr && v[0] == '1';
    }();
    return value;
}

inline void note_allocation() {
    if (!armed) return;
    allocation_count.fetch_add(1, std::memory_order_relaxed);
    if (abort_on_allocation()) std::abort();
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) void* malloc(std::size_t size) {
    note_allocation();
    return __libc_malloc(size);
}

__attribute__((visibility("default"))) void* calloc(std::size_t count, std::size_t size) {
    note_allocation();
    return __libc_calloc(count, size);
}

__attribute__((visibility("default"))) void* realloc(void* p, std::size_t size) {
    note_allocation();
    return __libc_realloc(p, size);
}

__attribute__((visibility("default"))) void* aligned_alloc(std::size_t alignment, std::size_t size) {
    note_allocation();
    return __libc_memalign(alignment, size);
}

__attribute__((visibility("default"))) void* memalign(std::size_t alignment, std::size_t size) {
    note_allocation();
    return __libc_memalign(alignment, size);
}

// A failed allocation returns ENOMEM and leaves *out untouched, yet it is still counted.
__attribute__((visibility("default"))) int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
    note_allocation();
    void* p = __libc_memalign(alignment, size);
    if (p == nullptr) return ENOMEM;
    *out = p;
    return 0;
}

__attribute__((visibility("default"))) void free(void* p) {
    // Freeing null is not counted, since it releases nothing.
    if (p != nullptr && armed) {
        free_count.fetch_add(1, std::memory_order_relaxed);
        if (abort_on_allocation()) std::abort();
    }
    __libc_free(p);
}

} // extern "C"

namespace nivora::testing {

AllocationGuard::AllocationGuard() {
    (void)abort_on_allocation(); // read the variable before arming
    allocation_count.store(0);
    free_count.store(0);
    // Arming comes last, after the counters are zeroed, so nothing done while constructing is
    // counted.
    armed = true;
}

AllocationGuard::~AllocationGuard() { armed = false; }

std::size_t AllocationGuard::allocations() const { return allocation_count.load(); }
std::size_t AllocationGuard::frees() const { return free_count.load(); }

} // namespace nivora::testing
