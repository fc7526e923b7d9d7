/*
 * Renders in chunks: each pass reads up to a chunk of interleaved input (also copying it to the
 * dry file), spreads it into planar buffers padded with silence, and calls the plug-in once per
 * block across the chunk, serving main-thread requests after each block. Once the input has ended,
 * frames after the last read one go through the TailTracker until it reports the end, and only the
 * kept frames are written and measured. ChunkBuffers owns the sample storage and rebuilds the
 * clap_process_t pointers for every block.
 */
#include "tools/nivora_render/render_loop.h"

#include "tools/nivora_render/event_lists.h"
#include "tools/nivora_render/progress_bar.h"
#include "tools/nivora_render/fixed_text.h"
#include "tools/nivora_render/tail_tracker.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <ctime>
#include <vector>

namespace nivora::render {
namespace {

using Rendered = Result<RenderOutcome>;

// Blocks are grouped into chunks of about this many frames: the file I/O, the clock reads and
// the tail scan then happen per chunk, not per block (which may be a single frame).
constexpr std::uint32_t chunk_target_frames = 4096;
constexpr std::uint32_t output_channels = 2;

double thread_cpu_seconds() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    // Counts only CPU time of the calling thread, so time the plug-in spends on its own threads is
    // not included.
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Planar buffers for one chunk, and the CLAP views of them that move along block by block.
class ChunkBuffers {
public:
    ChunkBuffers(std::uint32_t input_channels, std::size_t frames)
        : input_channels_(input_channels), frames_(frames), interleaved_in_(frames * input_channels),
          interleaved_out_(frames * output_channels) {
        // Both arrays hold two channels; a mono source fills only in_[0], and only the first input
        // pointer is set.
        for (auto& channel : in_) channel.resize(frames);
        for (auto& channel : out_) channel.resize(frames);
    }

    float* interleaved_input() { return interleaved_in_.data(); }
    const float* interleaved_output() const { return interleaved_out_.data(); }
    float left(std::size_t frame) const { return out_[0][frame]; }
    float right(std::size_t frame) const { return out_[1][frame]; }

    // Spreads `frames` read frames over the planar input; the rest of the chunk is silence.
    void load_input(std::size_t frames) {
        for (std::uint32_t c = 0; c < input_channels_; ++c) {
            for (std::size_t i = 0; i < frames_; ++i) {
                // Zero-filling the unread part feeds the plug-in silence after the input, which is
                // what the tail is rendered from.
                in_[c][i] = i < frames ? interleaved_in_[i * input_channels_ + c] : 0.0f;
            }
        }
    }

    void interleave_output() {
        for (std::size_t i = 0; i < frames_; ++i) {
            // Interleaves the whole chunk, including frames past keep that will not be written.
            for (std::uint32_t c = 0; c < output_channels; ++c) interleaved_out_[i * output_channels + c] = out_[c][i];
        }
    }

    // The process call for the block starting at `offset` within the chunk.
    clap_process_t block(std::size_t offset, std::uint32_t frames, std::int64_t steady_time,
                         const clap_input_events_t* in_events, const clap_output_events_t* out_events) {
        // The pointers are offsets into the chunk storage, so the plug-in reads and writes the
        // chunk buffers directly with no copy per block.
        for (std::uint32_t c = 0; c < input_channels_; ++c) in_pointers_[c] = in_[c].data() + offset;
        for (std::uint32_t c = 0; c < output_channels; ++c) out_pointers_[c] = out_[c].data() + offset;
        input_port_ = clap_audio_buffer_t{in_pointers_.data(), nullptr, input_channels_, 0, 0};
        output_port_ = clap_audio_buffer_t{out_pointers_.data(), nullptr, output_channels, 0, 0};
        clap_process_t process{};
        process.steady_time = steady_time;
        process.frames_count = frames;
        process.transport = nullptr; // an offline render has no transport
        process.audio_inputs = &input_port_;
        process.audio_outputs = &output_port_;
        process.audio_inputs_count = 1;
        process.audio_outputs_count = 1;
        process.in_events = in_events;
        process.out_events = out_events;
        return process;
    }

private:
    std::uint32_t input_channels_;
    std::size_t frames_;
    std::vector<float> interleaved_in_;
    std::vector<float> interleaved_out_;
    std::array<std::vector<float>, 2> in_;
    std::array<std::vector<float>, output_channels> out_;
    std::array<float*, 2> in_pointers_{};
    std::array<float*, output_channels> out_pointers_{};
    clap_audio_buffer_t input_port_{};
    clap_audio_buffer_t output_port_{};
};

} // namespace

Rendered render(const RenderJob& job) {
    const double rate = job.source.sample_rate();
    const std::uint32_t block = job.block_size;
    // A whole number of blocks near 4096 frames: block 512 gives 8 blocks of 4096 frames, block
    // 1000 gives 4 blocks of 4000, and block 5000 gives one block of 5000.
    const std::size_t chunk_frames = static_cast<std::size_t>(block) * std::max<std::uint32_t>(1, chunk_target_frames / block);
    ChunkBuffers buffers(job.source.channel_count(), chunk_frames);
    InputEventList first_events(job.first_events);
    InputEventList no_events({});
    DroppingOutputEventList out_events;
    // At 48000 Hz the hold is 24000 frames and the cap 1440000; -90 dBFS is a linear threshold of
    // about 3.2e-5.
    TailTracker tail(static_cast<std::uint64_t>(std::llround(tail_hold_seconds * rate)),
                     static_cast<std::uint64_t>(std::llround(tail_cap_seconds * rate)),
                     static_cast<float>(std::pow(10.0, tail_silence_dbfs / 20.0)));
    ProgressBar progress(job.source.frame_count(), rate);

    RenderOutcome outcome;
    std::int64_t steady_time = 0;
    bool input_ended = false;
    bool tail_ended = false;
    while (!tail_ended) {
        std::size_t read = 0;
        if (!input_ended) {
            auto got = job.source.read(buffers.interleaved_input(), chunk_frames);
            if (!got) return Rendered::failure(got.error());
            read = *got;
            // A short read marks the end of the input; a source whose length is an exact multiple
            // of the chunk ends one chunk later, with a read of 0.
            input_ended = read < chunk_frames;
            if (job.dry_output != nullptr && read > 0) {
                if (auto written = job.dry_output->write(buffers.interleaved_input(), read); !written) {
                    return Rendered::failure(written.error());
                }
            }
        }
        buffers.load_input(read);

        const double cpu_start = thread_cpu_seconds();
        for (std::size_t offset = 0; offset < chunk_frames; offset += block) {
            // Only the block at time 0 carries the parameter events; every later block gets an
            // empty list.
            const InputEventList& events = steady_time == 0 ? first_events : no_events;
            const clap_process_t process = buffers.block(offset, block, steady_time, events.clap(), out_events.clap());
            // Only CLAP_PROCESS_ERROR stops the render; any other status counts as a processed
            // block.
            if (job.session.process(process) == CLAP_PROCESS_ERROR) {
                return Rendered::failure("the plug-in failed to process the block at " +
                                         fixed_text(static_cast<double>(steady_time) / rate, 3) + " s");
            }
            steady_time += block;
            job.session.serve_main_thread();
        }
        outcome.cpu_seconds += thread_cpu_seconds() - cpu_start;

        // Everything read is output; after the input, the tail decides how much more is.
        std::size_t keep = read;
        // In the chunk where the input ends, the tail starts at the first frame after the last
        // read one; later chunks start at frame 0, since read is then 0.
        while (input_ended && keep < chunk_frames && !tail_ended) {
            tail_ended = tail.ends_with(buffers.left(keep), buffers.right(keep));
            ++keep;
        }
        buffers.interleave_output();
        if (auto written = job.output.write(buffers.interleaved_output(), keep); !written) {
            return Rendered::failure(written.error());
        }
        // Levels are measured over exactly the frames written, two samples per frame.
        outcome.levels.add(buffers.interleaved_output(), keep * output_channels);
        outcome.input_frames += read;
        outcome.output_frames += keep;
        progress.show(outcome.input_frames, tail.frames());
    }
    return outcome;
}

} // namespace nivora::render
