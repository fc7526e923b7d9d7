// Counts heap allocations and frees made by threads that armed the guard. The malloc family is
// interposed in this test executable (exported, so the dlopen'ed plug-in binds to it too).
#pragma once

#include <cstddef>

namespace nivora::testing {

class AllocationGuard {
public:
    // Arms counting on the calling thread only.
    AllocationGuard();
    ~AllocationGuard();
    AllocationGuard(const AllocationGuard&) = delete;
    AllocationGuard& operator=(const AllocationGuard&) = delete;

    std::size_t allocations() const;
    std::size_t frees() const;
};

} // namespace nivora::testing
