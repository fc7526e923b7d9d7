#pragma once

#include "engine/aligned_vector.h"

#include <cstddef>
#include <vector>

namespace nivora::engine {

// A complex array stored as separate real and imaginary float arrays.
struct SplitComplex {
    float* re;
    float* im;
};

// Mixed-radix (2, 3, 4, 5, 8) Stockham FFT of split complex data, for sizes 2^a * {1, 3, 5}.
// The stages ping-pong between the data and a work array of the same size, so the result
// lands in either one; forward() says which.
class ComplexFft {
public:
    ComplexFft() = default;
    // A moved-from ComplexFft is unconfigured (size() == 0).
    ComplexFft(ComplexFft&& other) noexcept;
    ComplexFft& operator=(ComplexFft&& other) noexcept;
    ComplexFft(const ComplexFft&) = delete;
    ComplexFft& operator=(const ComplexFft&) = delete;

    static bool is_supported_size(std::size_t m);

    // [configure time] Builds the stage plan and twiddles (allocates). False (and size()==0) for an
    // unsupported size or when allocation fails; never throws. `wide`: the caller checked that
    // the processor has AVX2 (wide_vectors_enabled()); stages then run eight columns at a time,
    // with the same result.
    bool configure(std::size_t m, bool wide = false);

    std::size_t size() const { return m_; }

    // [audio thread] Unnormalised forward DFT, b[k] = sum_j a[j] e^{-2πi jk/M}. Overwrites both
    // `data` and `work` (size() entries each) and returns the one holding the result.
    // For the inverse transform, swap re and im on both input and result.
    SplitComplex forward(SplitComplex data, SplitComplex work) const;

private:
    struct Stage {
        int radix;
        std::size_t span;      // length of the sub-transforms this stage starts (n)
        std::size_t stride;    // product of the radices already applied (s)
        std::size_t twiddles;  // offset of this stage's (radix-1) x (span/radix) twiddle table
    };

    std::size_t m_ = 0;
    std::vector<Stage> stages_;
    AlignedVector<float> twiddle_re_;
    AlignedVector<float> twiddle_im_;
    bool wide_ = false;
};

}  // namespace nivora::engine
