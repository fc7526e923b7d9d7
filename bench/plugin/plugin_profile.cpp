// A fixed run for callgrind: the plug-in through its C ABI on one kind of material, the counts
// zeroed before the measured blocks and dumped right after them, so that in
//   valgrind --tool=callgrind --callgrind-out-file=cg.out build-bench/bench/plugin/nivora_plugin_profile
// the first dump (cg.out.1) holds exactly those blocks (divide by --blocks for one block).
//
//   nivora_plugin_profile [--material noise|quiet|silence|drums] [--block N] [--blocks N]
//                         [--warmup-seconds S]
//                         [--plugin PATH]   (another nivora.clap, e.g. an earlier build)
//
// noise: the busy case (-12 dBFS stereo noise, defaults); quiet: silent blocks after a second of
// full-scale noise and the warm-up's silence (Length 1 s; use a warm-up past the tail, 20 s);
// silence: silent blocks from activation on, the state a tail that has died away leaves (under
// valgrind, which does not flush denormals to zero, a tail never gets there: use this one);
// drums: the comparison's drum track. Without valgrind it runs the same blocks and prints their
// CPU time.
#include "bench/plugin/clap_harness.h"

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_ZERO_STATS
#define CALLGRIND_DUMP_STATS_AT(name)
#endif

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

using namespace nivora::bench;

int main(int argc, char** argv) {
    try {
        std::string material_name = "noise";
        std::uint32_t block = 256;
        std::uint32_t blocks = 200;
        double warmup = 1.0;
        std::string path = NIVORA_PLUGIN_PATH;
        for (int i = 1; i + 1 < argc; i += 2) {
            const std::string arg = argv[i];
            if (arg == "--material") material_name = argv[i + 1];
            else if (arg == "--block") block = static_cast<std::uint32_t>(std::atoi(argv[i + 1]));
            else if (arg == "--blocks") blocks = static_cast<std::uint32_t>(std::atoi(argv[i + 1]));
            else if (arg == "--warmup-seconds") warmup = std::atof(argv[i + 1]);
            else if (arg == "--plugin") path = argv[i + 1];
            else throw std::runtime_error("unknown option " + arg);
        }
        if (block == 0 || blocks == 0) throw std::runtime_error("--block and --blocks must be positive");
        constexpr double rate = 48000.0;
        constexpr clap_id length_id = 1;
        ClapLibrary library(path);
        const bool quiet = material_name == "quiet" || material_name == "silence";
        ClapInstance plugin(library, rate, block, quiet ? std::vector<std::pair<clap_id, double>>{{length_id, 0.5}}
                                                        : std::vector<std::pair<clap_id, double>>{});
        Material material;
        if (material_name == "noise") {
            material = noise(48000);
        } else if (material_name == "drums") {
            material = drum_track(8.0);
        } else if (quiet) {
            material = noise(48000);
            for (std::size_t i = 0; i < material.size(); ++i) {
                material.left[i] *= 4.0f;
                material.right[i] *= 4.0f;
            }
        } else {
            throw std::runtime_error("unknown material " + material_name);
        }
        std::vector<float> out_left(block), out_right(block), silence(block, 0.0f);
        std::size_t position = 0;
        const auto step = [&](bool silent) {
            if (position + block > material.size()) position = 0;
            float* in[2] = {material.left.data() + position, material.right.data() + position};
            float* zero[2] = {silence.data(), silence.data()};
            float* out[2] = {out_left.data(), out_right.data()};
            plugin.process(silent ? zero : in, out, block);
            position += block;
        };
        const auto warmup_blocks = static_cast<std::uint64_t>(warmup * rate / block);
        if (material_name == "quiet") {
            for (std::uint64_t i = 0; i < static_cast<std::uint64_t>(rate / block); ++i) step(false);
        }
        for (std::uint64_t i = 0; i < warmup_blocks; ++i) step(quiet);
        const double t0 = thread_cpu_seconds();
        CALLGRIND_ZERO_STATS;
        for (std::uint32_t i = 0; i < blocks; ++i) step(quiet);
        CALLGRIND_DUMP_STATS_AT("measured blocks");
        const double took = thread_cpu_seconds() - t0;
        std::printf("%s, block %u: %u blocks, %.1f us per block, %.1fx realtime\n", material_name.c_str(), block,
                    blocks, 1e6 * took / blocks, blocks * block / rate / took);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
