// Nivora beside other CLAP plug-ins, in one process and one run: each plug-in gets the same
// material (a drum track: hits, the gaps between them, and a rest of digital silence) in the
// same blocks, one second of audio at a time, taking turns (the order alternating every
// second), so the machine's load falls on all of them alike. Prints each one's CPU time and
// realtime factor, and how many times faster than each other plug-in the first one is.
//
//   nivora_plugin_compare [--blocks 256,64] [--passes N] [--rest SECONDS] [--noise]
//                         [A.clap B.clap ...]
// (--noise: 16 s of -12 dBFS stereo noise instead of the drum track, the busy case)
//
// Without plug-in paths: the Nivora of this build against /usr/lib/clap/ZamVerb.clap. Times are
// CPU times of the process (which include any worker threads a plug-in starts) and of the
// calling thread; the ratio uses the process's.
#include "bench/plugin/clap_harness.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <exception>
#include <stdexcept>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace nivora::bench;

constexpr double kRate = 48000.0;

int thread_count() {
    int count = 0;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (const dirent* e = readdir(dir)) count += e->d_name[0] != '.';
        closedir(dir);
    }
    return count;
}

struct Contender {
    std::unique_ptr<ClapLibrary> library;
    std::unique_ptr<ClapInstance> instance;
    double process_seconds = 0.0;
    double thread_seconds = 0.0;
    double best_second = 1e9; // fastest second of audio, process CPU
    int threads_started = 0;
};

std::vector<std::uint32_t> parse_blocks(const std::string& text) {
    std::vector<std::uint32_t> blocks;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t comma = text.find(',', pos);
        const std::string part = text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        const long v = std::strtol(part.c_str(), nullptr, 10);
        if (v < 1 || v > 8192) throw std::runtime_error("block sizes are 1..8192: " + text);
        blocks.push_back(static_cast<std::uint32_t>(v));
        if (comma == std::string::npos) break;
        pos = comma + 1;
    }
    return blocks;
}

void run(const std::vector<std::string>& paths, std::uint32_t block, int passes, double rest,
         bool use_noise) {
    const Material material = use_noise ? noise(16 * 48000) : drum_track(rest);
    std::vector<float> out_left(block), out_right(block);
    std::vector<Contender> contenders(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const int before = thread_count();
        contenders[i].library = std::make_unique<ClapLibrary>(paths[i]);
        contenders[i].instance = std::make_unique<ClapInstance>(*contenders[i].library, kRate, block);
        contenders[i].threads_started = thread_count() - before;
    }
    const auto play = [&](Contender& c, std::size_t from, std::size_t to) {
        for (std::size_t pos = from; pos + block <= to; pos += block) {
            float* in[2] = {const_cast<float*>(material.left.data() + pos),
                            const_cast<float*>(material.right.data() + pos)};
            float* out[2] = {out_left.data(), out_right.data()};
            c.instance->process(in, out, block);
        }
    };
    // A second of warm-up each: memory touched, tails built up.
    const std::size_t second = static_cast<std::size_t>(kRate) / block * block;
    for (Contender& c : contenders) play(c, 0, second);

    std::size_t turn = 0;
    double audio_seconds = 0.0;
    for (int pass = 0; pass < passes; ++pass) {
        for (std::size_t from = 0; from + second <= material.size(); from += second, ++turn) {
            for (std::size_t k = 0; k < contenders.size(); ++k) {
                Contender& c = contenders[(k + turn) % contenders.size()];
                const double p0 = process_cpu_seconds();
                const double t0 = thread_cpu_seconds();
                play(c, from, from + second);
                const double took = process_cpu_seconds() - p0;
                c.thread_seconds += thread_cpu_seconds() - t0;
                c.process_seconds += took;
                c.best_second = std::min(c.best_second, took);
            }
            audio_seconds += static_cast<double>(second) / kRate;
        }
    }

    if (use_noise) {
        std::printf("block %u: %.0f s of audio each (noise), %d pass(es), interleaved\n", block, audio_seconds,
                    passes);
    } else {
        std::printf("block %u: %.0f s of audio each (drum track, %.0f s rest), %d pass(es), interleaved\n", block,
                    audio_seconds, rest, passes);
    }
    for (std::size_t i = 0; i < contenders.size(); ++i) {
        const Contender& c = contenders[i];
        std::printf("  [%zu] %-10s cpu %7.3f s (thread %7.3f s)  %8.1fx realtime  best second %8.1fx  threads started %d\n",
                    i, c.library->plugin_name().c_str(), c.process_seconds, c.thread_seconds,
                    audio_seconds / c.process_seconds, (static_cast<double>(second) / kRate) / c.best_second,
                    c.threads_started);
        std::printf("      %s\n", c.library->path().c_str());
    }
    for (std::size_t i = 1; i < contenders.size(); ++i) {
        std::printf("  ratio: [0] %s is %.2fx as fast as [%zu] %s (block %u)\n",
                    contenders[0].library->plugin_name().c_str(),
                    contenders[i].process_seconds / contenders[0].process_seconds, i,
                    contenders[i].library->plugin_name().c_str(), block);
    }
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    try {
        std::vector<std::uint32_t> blocks = {256, 64};
        int passes = 2;
        double rest = 8.0;
        bool use_noise = false;
        std::vector<std::string> paths;
        for (int i = 1; i < argc; ++i) {
            const std::string arg = argv[i];
            const bool has_value = i + 1 < argc;
            if (arg == "--blocks" && has_value) {
                blocks = parse_blocks(argv[++i]);
            } else if (arg == "--passes" && has_value) {
                passes = std::max(1, std::atoi(argv[++i]));
            } else if (arg == "--rest" && has_value) {
                rest = std::max(0.0, std::atof(argv[++i]));
            } else if (arg == "--noise") {
                use_noise = true;
            } else if (arg.starts_with("--")) {
                std::fprintf(stderr,
                             "usage: %s [--blocks 256,64] [--passes N] [--rest SECONDS] [--noise] [A.clap B.clap ...]\n",
                             argv[0]);
                return 2;
            } else {
                paths.push_back(arg);
            }
        }
        if (paths.empty()) paths = {NIVORA_PLUGIN_PATH, "/usr/lib/clap/ZamVerb.clap"};
        for (std::uint32_t block : blocks) run(paths, block, passes, rest, use_noise);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
