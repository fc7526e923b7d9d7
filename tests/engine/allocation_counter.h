#pragma once

namespace nivora::engine::test_support {

// Counts calls of the global operator new on the calling thread between arm() and disarm().
// The engine is linked statically into the test, so its allocations go through these operators.
struct AllocationCounter {
    static void arm();
    static int disarm(); // the count since arm()
};

} // namespace nivora::engine::test_support
