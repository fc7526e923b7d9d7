// Writes the spectrum frames an open editor receives while the engine plays the render tool's
// demo phrase at the default parameters: the audio side's frames go through the plug-in's own
// frame stream, and every 1/60 s the newest one is taken as the editor's route serves it (its
// JSON text), one frame per line, from FROM seconds (default 1: the tail has built up) for
// SECONDS (default 2: the last plucks and the drum hit).
//
//   build/bench/spectrum_frames/nivora_record_spectrum_frames OUT.jsonl [FROM SECONDS]
#include "product/engine/engine_processor.h"
#include "shell/spectrum/spectrum_stream.h"
#include "tools/nivora_render/demo_signal.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The editor wants spectra throughout; nothing resets the engine.
class OpenEditor final : public nivora::product::FrameFlags {
  public:
    bool take_reset_request() override { return false; }
    bool editor_open() const override { return true; }
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 4) {
        std::fprintf(stderr, "usage: %s OUT.jsonl [FROM SECONDS]\n", argv[0]);
        return 2;
    }
    const double from = argc == 4 ? std::atof(argv[2]) : 1.0;
    const double seconds = argc == 4 ? std::atof(argv[3]) : 2.0;
    const double rate = nivora::render::demo_sample_rate;
    constexpr std::uint32_t block = 256;
    // Every display frame at 60 Hz the document fetches the newest frame.
    const auto fetch_every = static_cast<std::uint64_t>(rate / 60.0);

    auto engine = nivora::product::EngineProcessor::create(
        rate, block, nivora::product::default_param_samples(), 1u);
    if (!engine) {
        std::fprintf(stderr, "the engine did not start\n");
        return 1;
    }
    auto stream = nivora::shell::SpectrumStream::create();
    auto sender = stream->take_sender(engine->band_count());
    OpenEditor flags;
    const std::vector<float> demo = nivora::render::make_demo_signal();
    const std::size_t demo_frames = demo.size() / 2;
    const auto start = static_cast<std::uint64_t>(from * rate);
    const auto total = static_cast<std::uint64_t>((from + seconds) * rate);

    std::ofstream out(argv[1], std::ios::binary);
    std::vector<float> in_left(block), in_right(block), out_left(block), out_right(block);
    const float* in[2] = {in_left.data(), in_right.data()};
    float* outs[2] = {out_left.data(), out_right.data()};
    const auto params = nivora::product::default_param_samples();
    std::uint64_t done = 0, next_fetch = fetch_every;
    int written = 0;
    while (done < total) {
        // Blocks end at fetch times, so each fetch sees what the audio side had sent by then.
        const auto count = static_cast<std::uint32_t>(std::min<std::uint64_t>(block, next_fetch - done));
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::size_t at = (done + i) % demo_frames;
            in_left[i] = demo[2 * at];
            in_right[i] = demo[2 * at + 1];
        }
        if (!engine->process_run(in, 2, outs, 2, 0, count, params, {}, flags, &*sender)) {
            std::fprintf(stderr, "the engine failed\n");
            return 1;
        }
        done += count;
        if (done == next_fetch) {
            next_fetch += fetch_every;
            const std::string json = stream->take_latest_json();
            if (json == "null" || done <= start) continue;
            out << json << '\n';
            ++written;
        }
    }
    stream->give_back_sender(std::move(*sender));
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    std::printf("%d frames of %u bands written to %s\n", written, engine->band_count(), argv[1]);
    return 0;
}
