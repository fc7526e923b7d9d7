// Host misuse under libFuzzer: each input is a sequence of CLAP calls (see misuse_driver.h); an
// answer the lifecycle model did not predict is a finding, as is any crash or hang.
#include "tests/misuse/misuse_driver.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string failure = nivora::misuse::run_sequence(data, size);
    if (!failure.empty()) {
        std::fprintf(stderr, "host misuse: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
