#pragma once

#if defined(__SSE__) || defined(_M_X64) || defined(__x86_64__)
#include <xmmintrin.h>
#define NIVORA_HAS_MXCSR 1
#else
#define NIVORA_HAS_MXCSR 0
#endif

namespace nivora::engine {

// Switches on flush-to-zero and denormals-are-zero for its lifetime and restores the caller's
// floating-point control state afterwards. Decaying band states would otherwise crawl through
// denormals, which costs up to a hundred times the normal arithmetic. A caller that already
// flushes pays no register write at all (the sticky exception flags are status, not control).
// [audio thread] Construct on the stack around one processing call.
class DenormalGuard {
  public:
    DenormalGuard() noexcept {
#if NIVORA_HAS_MXCSR
        saved_ = _mm_getcsr();
        // Writing the control register costs more than reading it: skip it when already set.
        changed_ = (saved_ & kFlushToZeroAndDenormalsAreZero) != kFlushToZeroAndDenormalsAreZero;
        if (changed_) _mm_setcsr(saved_ | kFlushToZeroAndDenormalsAreZero);
#endif
    }
    ~DenormalGuard() {
#if NIVORA_HAS_MXCSR
        if (changed_) _mm_setcsr(saved_);
#endif
    }
    DenormalGuard(const DenormalGuard&) = delete;
    DenormalGuard& operator=(const DenormalGuard&) = delete;

  private:
#if NIVORA_HAS_MXCSR
    static constexpr unsigned kFlushToZeroAndDenormalsAreZero = 0x8040u;
    unsigned saved_ = 0;
    bool changed_ = false;
#endif
};

} // namespace nivora::engine
