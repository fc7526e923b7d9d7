// Counts operator new calls made on the current thread while armed. The product library links
// statically into the test, so replacing the global operator new here sees its allocations.
#pragma once

namespace nivora::test_support {

// [any thread] Starts counting this thread's allocations from zero.
void arm_allocation_counter();
// [any thread] Stops counting; returns the number of allocations since arming.
long disarm_allocation_counter();

} // namespace nivora::test_support
