#include "framework/io/os_random.h"

#include <atomic>
#include <chrono>

#if defined(_WIN32)
#include <random>
#else
#include <sys/random.h>
#include <unistd.h>
#endif

namespace nivora::io {
namespace {

std::uint64_t mix(std::uint64_t x) {
    // splitmix64's finaliser: nearby clock readings give unrelated words.
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

std::uint64_t fallback_word() {
    static std::atomic<std::uint64_t> counter{0};
    const auto now = static_cast<std::uint64_t>(
        std::chrono::high_resolution_clock::now().time_since_epoch().count());
#if defined(_WIN32)
    const std::uint64_t process = 0;
#else
    const auto process = static_cast<std::uint64_t>(getpid());
#endif
    return mix(now ^ (process << 40) ^ mix(counter.fetch_add(1, std::memory_order_relaxed)));
}

} // namespace

std::uint64_t os_random_word() {
#if defined(_WIN32)
    try {
        std::random_device device;
        return (std::uint64_t{device()} << 32) | device();
    } catch (...) {
        return fallback_word();
    }
#else
    // getrandom rather than std::random_device: the C++ library's version calls a C library
    // function (arc4random) that older systems do not have, and the shipped plug-in must load there.
    std::uint64_t word = 0;
    if (getrandom(&word, sizeof word, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof word)) return word;
    return fallback_word();
#endif
}

} // namespace nivora::io
