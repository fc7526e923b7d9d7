/*
 * Replaces the global new and delete operators with malloc and free wrappers so that new can
 * count, per thread, the allocations made while AllocationCounter is armed. arm() zeroes the count
 * before enabling it, and disarm() turns counting off and returns the count.
 */
#include "tests/engine/allocation_counter.h"

#include <cstdlib>
#include <new>

namespace {
thread_local bool g_armed = false;
thread_local int g_count = 0;
} // namespace

namespace nivora::engine::test_support {
void AllocationCounter::arm() {
    g_count = 0;
    g_armed = true;
}
int AllocationCounter::disarm() {
    g_armed = false;
    return g_count;
}
} // namespace nivora::engine::test_support

void* operator new(std::size_t size) {
    if (g_armed) ++g_count;
    // Size 0 is raised to 1 so a zero-byte request still gets its own pointer, and only a failed
    // malloc throws.
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return ::operator new(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
