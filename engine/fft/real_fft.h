#pragma once

#include "engine/aligned_vector.h"

#include "engine/fft/complex_fft.h"

#include <complex>
#include <cstddef>
#include <vector>

namespace nivora::engine {

// Real-input FFT for sizes 2^a, 3*2^a and 5*2^a: a complex FFT of half the size on the
// even/odd sample pairs, then the usual split into the real spectrum. All tables and scratch
// are built by configure(); forward() and inverse() never allocate, so they are safe on the
// audio thread.
class RealFft {
public:
    RealFft() = default;
    // A moved-from RealFft is unconfigured (size() == 0).
    RealFft(RealFft&& other) noexcept;
    RealFft& operator=(RealFft&& other) noexcept;
    RealFft(const RealFft&) = delete;
    RealFft& operator=(const RealFft&) = delete;

    // True for even N = 2^a, 3*2^a or 5*2^a with 4 <= N <= 2^20 (so 5 itself is not supported).
    static bool is_supported_size(std::size_t n);

    // [configure time] Builds twiddle tables and scratch for size n (allocates). False (and size()==0)
    // for an unsupported size or when allocation fails; never throws.
    // `wide`: see ComplexFft::configure.
    bool configure(std::size_t n, bool wide = false);

    std::size_t size() const { return n_; }

    // [audio thread] No allocation. `time` has size() floats; `spectrum` has size()/2 entries in the
    // packed layout: entry 0 = (X[0] real = DC, imag = X[N/2] Nyquist), entry k (1<=k<N/2) = X[k].
    // Forward: X[k] = sum_n x[n] e^{-2πi kn/N}, unnormalised.
    void forward(const float* time, std::complex<float>* spectrum);

    // [audio thread] Inverse of the packed spectrum, unnormalised:
    // x[n] = X[0] + X[N/2](-1)^n + 2 Σ_{k=1}^{N/2-1} Re(X[k] e^{+2πi kn/N}).
    // Forward followed by inverse multiplies by N. Input and output never alias.
    void inverse(const std::complex<float>* spectrum, float* time);

private:
    std::size_t n_ = 0;
    ComplexFft half_;                // size N/2
    AlignedVector<float> scratch_;     // two split complex arrays of N/2 entries
    AlignedVector<float> twist_re_;    // cos(2πk/N), k <= N/4
    AlignedVector<float> twist_im_;    // -sin(2πk/N), k <= N/4
};

}  // namespace nivora::engine
