#include "engine/fft/real_fft.h"

#include <cmath>
#include <new>
#include <numbers>

namespace nivora::engine {

bool RealFft::is_supported_size(std::size_t n) {
    // Odd sizes (5) have no Nyquist bin, so the packed layout cannot hold them.
    if (n < 4 || n > (std::size_t{1} << 20) || n % 2 != 0) return false;
    if (n % 3 == 0) n /= 3;
    else if (n % 5 == 0) n /= 5;
    return (n & (n - 1)) == 0;
}

bool RealFft::configure(std::size_t n) {
    n_ = 0;
    cos_.clear();
    sin_.clear();
    if (!is_supported_size(n)) return false;
    try {
        cos_.resize(n);
        sin_.resize(n);
    } catch (const std::bad_alloc&) {
        cos_.clear();
        sin_.clear();
        return false;
    }
    for (std::size_t j = 0; j < n; ++j) {
        const double a = 2.0 * std::numbers::pi * static_cast<double>(j) / static_cast<double>(n);
        cos_[j] = std::cos(a);
        sin_[j] = std::sin(a);
    }
    n_ = n;
    return true;
}

void RealFft::forward(const float* time, std::complex<float>* spectrum) {
    const std::size_t n = n_;
    for (std::size_t k = 0; k <= n / 2; ++k) {
        double re = 0.0;
        double im = 0.0;
        for (std::size_t j = 0; j < n; ++j) {
            const std::size_t p = (k * j) % n;
            re += time[j] * cos_[p];
            im -= time[j] * sin_[p];
        }
        if (k == 0) spectrum[0].real(static_cast<float>(re));
        else if (k == n / 2) spectrum[0].imag(static_cast<float>(re));
        else spectrum[k] = {static_cast<float>(re), static_cast<float>(im)};
    }
}

void RealFft::inverse(const std::complex<float>* spectrum, float* time) {
    const std::size_t n = n_;
    for (std::size_t j = 0; j < n; ++j) {
        double acc = spectrum[0].real() + ((j & 1) ? -1.0 : 1.0) * spectrum[0].imag();
        for (std::size_t k = 1; k < n / 2; ++k) {
            const std::size_t p = (k * j) % n;
            acc += 2.0 * (spectrum[k].real() * cos_[p] - spectrum[k].imag() * sin_[p]);
        }
        time[j] = static_cast<float>(acc);
    }
}

}  // namespace nivora::engine
