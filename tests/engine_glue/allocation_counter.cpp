/*
 * Replaces the global scalar and array operator new and delete with malloc and free. Allocations
 * on the calling thread are counted between arm and disarm, and other threads never change that
 * count.
 */
#include "allocation_counter.h"

#include <cstdlib>
#include <new>

namespace {

thread_local bool armed = false;
thread_local long allocations = 0;

void* counted_allocation(std::size_t size) {
    if (armed) ++allocations;
    // A zero-size request asks for one byte, so new still returns a usable non-null pointer; a
    // real failure throws bad_alloc.
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}

} // namespace

void* operator new(std::size_t size) {
    return counted_allocation(size);
}
void* operator new[](std::size_t size) {
    return counted_allocation(size);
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

namespace nivora::test_support {

void arm_allocation_counter() {
    // The count is reset before arming so the first counted allocation starts from zero.
    allocations = 0;
    armed = true;
}

long disarm_allocation_counter() {
    armed = false;
    return allocations;
}

} // namespace nivora::test_support
