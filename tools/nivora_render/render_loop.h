// Drives the started plug-in over the whole source and then over silence until the tail ends,
// in blocks of a fixed size, writing the stereo output (and the untouched input, when wanted).
#pragma once

#include "framework/result.h"
#include "tools/nivora_render/audio_source.h"
#include "tools/nivora_render/output_levels.h"
#include "tools/nivora_render/plugin_session.h"
#include "tools/nivora_render/wav_file_writer.h"

#include <clap/all.h>

#include <cstdint>
#include <span>

namespace nivora::render {

// The tail ends when the output has stayed below the threshold for the hold time, at most
// after the cap.
inline constexpr double tail_silence_dbfs = -90.0;
inline constexpr double tail_hold_seconds = 0.5;
inline constexpr double tail_cap_seconds = 30.0;

struct RenderJob {
    PluginSession& session;
    AudioSource& source;
    // Sent in the first block, at time 0.
    std::span<const clap_event_param_value_t> first_events;
    std::uint32_t block_size;
    WavFileWriter& output;
    WavFileWriter* dry_output; // may be null
};

struct RenderOutcome {
    std::uint64_t input_frames = 0;
    std::uint64_t output_frames = 0;
    OutputLevels levels;
    // CPU time of this thread spent in the process calls (and on_main_thread between them).
    double cpu_seconds = 0.0;
};

Result<RenderOutcome> render(const RenderJob& job);

} // namespace nivora::render
