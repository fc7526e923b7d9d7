// Many instances in one process, processed as a host's audio thread does: every block, each
// instance in turn. Measures, against one instance on its own (taking turns with the many, so
// the machine's load falls on both alike):
//   - the CPU time of N instances against N times one instance's: hidden sharing between
//     instances (locks, shared caches written by all, false sharing) would make it larger;
//   - resident memory per instance (no editor), after activation and a second of audio;
//   - the time of whole rounds (every instance one block) and of single instances' blocks,
//     median and 99th percentile over the blocks that carry a hop, in % of the block's duration.
//
//   nivora_plugin_instances [--instances 32] [--block 256] [--rounds 8] [--plugin PATH]
//
// Material: -12 dBFS stereo noise, each instance at its own place in it.
#include "bench/plugin/clap_harness.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace nivora::bench;

constexpr double kRate = 48000.0;
constexpr std::uint64_t kHop = 240;

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1))];
}

class Player {
  public:
    Player(const ClapLibrary& library, std::uint32_t block, const Material& material, std::size_t offset)
        : instance_(library, kRate, block), block_(block), material_(material), position_(offset),
          out_left_(block), out_right_(block) {}

    void step() {
        if (position_ + block_ > material_.size()) position_ = 0;
        float* in[2] = {const_cast<float*>(material_.left.data() + position_),
                        const_cast<float*>(material_.right.data() + position_)};
        float* out[2] = {out_left_.data(), out_right_.data()};
        instance_.process(in, out, block_);
        position_ += block_;
    }

  private:
    ClapInstance instance_;
    std::uint32_t block_;
    const Material& material_;
    std::size_t position_;
    std::vector<float> out_left_, out_right_;
};

} // namespace

int main(int argc, char** argv) {
    try {
        std::uint32_t count = 32;
        std::uint32_t block = 256;
        int rounds = 8;
        std::string path = NIVORA_PLUGIN_PATH;
        for (int i = 1; i + 1 < argc; i += 2) {
            const std::string arg = argv[i];
            if (arg == "--instances") count = static_cast<std::uint32_t>(std::max(1, std::atoi(argv[i + 1])));
            else if (arg == "--block") block = static_cast<std::uint32_t>(std::max(1, std::atoi(argv[i + 1])));
            else if (arg == "--rounds") rounds = std::max(1, std::atoi(argv[i + 1]));
            else if (arg == "--plugin") path = argv[i + 1];
            else throw std::runtime_error("usage: nivora_plugin_instances [--instances N] [--block N] [--rounds N] [--plugin PATH]");
        }
        const Material material = noise(48000);
        const std::size_t second_blocks = static_cast<std::size_t>(kRate) / block;

        const std::uint64_t before_library = resident_bytes();
        ClapLibrary library(path);
        Player one(library, block, material, 0);
        for (std::size_t b = 0; b < second_blocks; ++b) one.step();
        const std::uint64_t with_one = resident_bytes();

        std::vector<std::unique_ptr<Player>> many;
        for (std::uint32_t i = 0; i < count; ++i)
            many.push_back(std::make_unique<Player>(library, block, material, (i * 7919u * block) % material.size()));
        for (std::size_t b = 0; b < second_blocks; ++b)
            for (auto& p : many) p->step();
        const std::uint64_t with_many = resident_bytes();

        // Throughput, no clock inside the loops: one second of audio for one instance, then one
        // second for all of them, in turns.
        double one_seconds = 0.0, many_seconds = 0.0, one_best = 1e9, many_best = 1e9;
        for (int r = 0; r < rounds; ++r) {
            const double t0 = thread_cpu_seconds();
            for (std::size_t b = 0; b < second_blocks; ++b) one.step();
            const double t1 = thread_cpu_seconds();
            for (std::size_t b = 0; b < second_blocks; ++b)
                for (auto& p : many) p->step();
            const double t2 = thread_cpu_seconds();
            one_seconds += t1 - t0;
            many_seconds += t2 - t1;
            one_best = std::min(one_best, t1 - t0);
            many_best = std::min(many_best, t2 - t1);
        }

        // Single instances' blocks, alone and among the many.
        std::vector<double> instance_hop, single_hop;
        std::uint64_t frames = second_blocks * block * static_cast<std::uint64_t>(rounds + 1);
        for (std::size_t b = 0; b < 3 * second_blocks; ++b) {
            const bool carries_hop = (frames + block) / kHop > frames / kHop;
            const double s0 = thread_cpu_seconds();
            one.step();
            const double s1 = thread_cpu_seconds();
            for (auto& p : many) {
                const double p0 = thread_cpu_seconds();
                p->step();
                if (carries_hop) instance_hop.push_back(thread_cpu_seconds() - p0);
            }
            if (carries_hop) single_hop.push_back(s1 - s0);
            frames += block;
        }
        // Whole rounds, with no clock read between the instances.
        std::vector<double> round_hop, round_other;
        for (std::size_t b = 0; b < 3 * second_blocks; ++b) {
            const bool carries_hop = (frames + block) / kHop > frames / kHop;
            one.step();
            const double s1 = thread_cpu_seconds();
            for (auto& p : many) p->step();
            (carries_hop ? round_hop : round_other).push_back(thread_cpu_seconds() - s1);
            frames += block;
        }

        const double audio = rounds * static_cast<double>(second_blocks * block) / kRate;
        const double duration = block / kRate;
        const auto pct = [&](double s) { return 100.0 * s / duration; };
        const auto mib = [](double bytes) { return bytes / (1024.0 * 1024.0); };
        std::printf("%u instances, block %u, 48 kHz stereo noise, %d rounds of 1 s each, one thread\n", count, block,
                    rounds);
        std::printf("  one instance:   %.3f s CPU for %.0f s of audio: %.1fx realtime (best second %.1fx)\n",
                    one_seconds, audio, audio / one_seconds, (audio / rounds) / one_best);
        std::printf("  %u instances: %.3f s CPU for %.0f s of audio each: %.1fx realtime per instance (best second %.1fx)\n",
                    count, many_seconds, audio, count * audio / many_seconds, count * (audio / rounds) / many_best);
        std::printf("  CPU of %u instances / (%u x one instance): %.3f (best seconds: %.3f)\n", count, count,
                    many_seconds / (count * one_seconds), many_best / (count * one_best));
        std::printf("  resident memory: library and first instance %.2f MiB, each further instance %.2f MiB\n",
                    mib(static_cast<double>(with_one - before_library)),
                    mib(static_cast<double>(with_many - with_one)) / count);
        std::printf("  a round of %u blocks carrying a hop: median %.2f %%, p99 %.2f %%, worst %.2f %% of the block's %.2f ms\n",
                    count, pct(percentile(round_hop, 0.5)), pct(percentile(round_hop, 0.99)),
                    pct(percentile(round_hop, 1.0)), 1000.0 * duration);
        if (!round_other.empty()) { // blocks shorter than a hop
            std::printf("  a round without a hop: median %.3f %%, p99 %.3f %%\n", pct(percentile(round_other, 0.5)),
                        pct(percentile(round_other, 0.99)));
        }
        const auto mean = [](const std::vector<double>& v) {
            double sum = 0.0;
            for (double x : v) sum += x;
            return v.empty() ? 0.0 : sum / static_cast<double>(v.size());
        };
        std::printf("  one block carrying a hop, among the %u: median %.2f %%, p99 %.2f %%, mean %.2f %%; the instance "
                    "on its own: median %.2f %%, p99 %.2f %%, mean %.2f %%\n",
                    count, pct(percentile(instance_hop, 0.5)), pct(percentile(instance_hop, 0.99)),
                    pct(mean(instance_hop)), pct(percentile(single_hop, 0.5)), pct(percentile(single_hop, 0.99)),
                    pct(mean(single_hop)));
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
