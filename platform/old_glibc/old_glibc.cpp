// C library functions and versions that builds against an older C library (Debian 11's glibc
// 2.31, cmake/linux-portable.cmake) would otherwise need from a newer one. The compiler's static
// C++ library was built against this machine's glibc and refers to a few functions that older
// systems lack; and glibc 2.29 gave exp, log and pow new versions that a 2.28 system does not
// have. Everything here is hidden: it serves the binary it is linked into and nothing else.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <fcntl.h>
#include <pthread.h>
#include <sys/random.h>
#include <time.h>
#include <unistd.h>

#define NIVORA_HIDDEN __attribute__((visibility("hidden")))

extern "C" {

// glibc 2.32: nonzero while the process has one thread, letting the C++ library skip atomic
// operations. Always zero here, so they are never skipped: correct with any number of threads.
NIVORA_HIDDEN char __libc_single_threaded = 0;

// glibc 2.36. The C++ library's random_device refers to it (our code seeds from getrandom).
NIVORA_HIDDEN std::uint32_t arc4random(void) {
    std::uint32_t word = 0;
    auto* bytes = reinterpret_cast<unsigned char*>(&word);
    std::size_t got = 0;
    while (got < sizeof word) {
        const ssize_t n = getrandom(bytes + got, sizeof word - got, 0);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EINTR) {
            break;
        }
    }
    if (got == sizeof word) return word;
    // No getrandom (kernels before 3.17): the device, as arc4random never fails.
    const int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        got = 0;
        while (got < sizeof word) {
            const ssize_t n = read(fd, bytes + got, sizeof word - got);
            if (n > 0) {
                got += static_cast<std::size_t>(n);
            } else if (n == 0 || errno != EINTR) {
                break;
            }
        }
        close(fd);
    }
    return word;
}

// glibc 2.30. The C++ library's headers call it for waits against the steady clock. A condition
// variable made with default attributes waits against the system clock, so the monotonic deadline
// becomes the system-clock time that lies as far ahead; callers check their own clock on return
// and wait again if the system clock was set back meanwhile.
NIVORA_HIDDEN int pthread_cond_clockwait(pthread_cond_t* cond, pthread_mutex_t* mutex, clockid_t clock,
                                         const struct timespec* deadline) {
    if (clock == CLOCK_REALTIME) return pthread_cond_timedwait(cond, mutex, deadline);
    if (clock != CLOCK_MONOTONIC) return EINVAL;
    timespec now_monotonic{};
    timespec now_real{};
    clock_gettime(CLOCK_MONOTONIC, &now_monotonic);
    clock_gettime(CLOCK_REALTIME, &now_real);
    constexpr long second = 1'000'000'000;
    long long ns = (static_cast<long long>(deadline->tv_sec) - now_monotonic.tv_sec) * second +
                   (deadline->tv_nsec - now_monotonic.tv_nsec);
    if (ns < 0) ns = 0;
    ns += static_cast<long long>(now_real.tv_nsec);
    timespec real_deadline{};
    real_deadline.tv_sec = now_real.tv_sec + static_cast<time_t>(ns / second);
    real_deadline.tv_nsec = static_cast<long>(ns % second);
    return pthread_cond_timedwait(cond, mutex, &real_deadline);
}

// exp, log and pow at their first versions (GLIBC_2.2.5): the functions glibc 2.29 versioned
// anew only dropped the old error-handling modes, and compute the same results.
double nivora_old_exp(double);
double nivora_old_log(double);
double nivora_old_pow(double, double);
double nivora_old_exp2(double);
double nivora_old_log2(double);
__asm__(".symver nivora_old_exp, exp@GLIBC_2.2.5");
__asm__(".symver nivora_old_log, log@GLIBC_2.2.5");
__asm__(".symver nivora_old_pow, pow@GLIBC_2.2.5");
__asm__(".symver nivora_old_exp2, exp2@GLIBC_2.2.5");
__asm__(".symver nivora_old_log2, log2@GLIBC_2.2.5");

NIVORA_HIDDEN double exp(double x) { return nivora_old_exp(x); }
NIVORA_HIDDEN double log(double x) { return nivora_old_log(x); }
NIVORA_HIDDEN double pow(double x, double y) { return nivora_old_pow(x, y); }
NIVORA_HIDDEN double exp2(double x) { return nivora_old_exp2(x); }
NIVORA_HIDDEN double log2(double x) { return nivora_old_log2(x); }

} // extern "C"
