// nivora-render end to end: the real tool loading the real plug-in, as a subprocess.
#include "tests/render/tool_run.h"
#include "tests/render/wav_io.h"
#include "tests/preset_file_bytes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sndfile.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <thread>

using namespace nivora::render::testing;
using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;
using ::testing::StartsWith;

namespace {

constexpr double tail_hold_seconds = 0.5;
// At most 30 seconds of tail, 1440000 frames at 48 kHz. An output that reaches this length may
// still be sounding, so its end is not checked for quiet.
constexpr double tail_cap_seconds = 30.0;
// The linear amplitude of -90 dBFS: 20·log10(3.1622776e-5) is -90.
constexpr float minus_90_dbfs = 3.1622776e-5f;

// Only the block-size test passes this path with --plugin; the other runs leave the choice of
// plug-in to the tool.
const std::string plugin = NIVORA_RENDER_PLUGIN;

// The tail ends either quiet for the hold time or at the cap.
void expect_valid_tail(const Audio& out, std::size_t input_frames) {
    // Frame counts come from the output's own rate, so the same check serves 44.1 kHz and 48 kHz
    // files.
    const auto rate = static_cast<std::size_t>(out.sample_rate);
    const std::size_t hold = static_cast<std::size_t>(tail_hold_seconds * rate);
    const std::size_t cap = static_cast<std::size_t>(tail_cap_seconds * rate);
    // The ASSERTs return from this helper only; the calling test carries on after a failure here.
    ASSERT_GE(out.frames(), input_frames + hold);
    ASSERT_LE(out.frames(), input_frames + cap);
    // An output exactly at the cap ended by the cap and may still be sounding, so the quiet check
    // runs only below it. Example at 48 kHz: 3 s of input plus 1 s of tail gives 192000 frames,
    // and frames 168000 to 192000 must peak below -90 dBFS.
    if (out.frames() < input_frames + cap) {
        EXPECT_LT(peak(out, out.frames() - hold, out.frames()), minus_90_dbfs);
    }
}

// With no --in the tool supplies its own input; the dry copy shows it is 3 s of stereo at 48 kHz.
TEST(RenderTool, DemoWithDefaultsRendersStereoFloatWavWithTailDryCopyAndSummary) {
    ScratchFolder scratch;
    // Relative names such as dry.wav land in scratch/work, the tool's working folder.
    const ToolRun run = run_tool(scratch, {"--dry-out", "dry.wav"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err, ""); // not a terminal: no progress bar
    // The output length in the summary is not fixed, because the reverb tail decides it; only its
    // format is checked.
    EXPECT_THAT(lines_of(run.out),
                ElementsAre(MatchesRegex("wrote out\\.wav: input 3\\.00 s, output [0-9]+\\.[0-9]{2} s, "
                                         "peak -?[0-9]+\\.[0-9] dBFS, RMS -?[0-9]+\\.[0-9] dBFS, [0-9]+\\.[0-9]x realtime")));
    // The names are sorted, and exactly these two may exist, so no temporary file may be left
    // beside them.
    EXPECT_THAT(scratch.entries(), ElementsAre("dry.wav", "out.wav"));

    const Audio dry = read_wav(scratch / "work" / "dry.wav");
    EXPECT_EQ(dry.sample_rate, 48000);
    EXPECT_EQ(dry.channels, 2);
    EXPECT_EQ(dry.frames(), 3u * 48000u);
    // A peak above 0.4 shows the demo input is not silence, so the tail checks below mean
    // something.
    EXPECT_GT(peak(dry, 0, dry.frames()), 0.4f);

    const Audio out = read_wav(scratch / "work" / "out.wav");
    EXPECT_EQ(out.sample_rate, 48000);
    EXPECT_EQ(out.channels, 2);
    EXPECT_THAT(out.major_format, ::testing::AnyOf(SF_FORMAT_WAV, SF_FORMAT_WAVEX));
    EXPECT_EQ(out.subtype, SF_FORMAT_FLOAT);
    // The tail is measured from the end of the dry input, whose length the dry copy gives.
    expect_valid_tail(out, dry.frames());
    // The reverb carries on after the dry phrase has ended.
    EXPECT_GT(rms_dbfs(out, dry.frames(), dry.frames() + 48000), -50.0);
}

// Mix 0 copies the input exactly, so the output shows every buffer and block boundary fault:
// lost or repeated frames, swapped channels, a --set applied late.
TEST(RenderTool, MixZeroPassesTheInputThroughExactlyAtEveryBlockSize) {
    ScratchFolder scratch;
    // 5003 frames is not a multiple of 7 or 512 and is below 65536, so every block size ends on a
    // short or single block; seed 7 makes the noise the same on every run.
    const Audio input = noise(44100, 2, 5003, 7); // an odd rate and length
    write_wav(scratch / "work" / "in.wav", input);
    // From a single frame up to 65536, the largest size --block accepts.
    for (const char* block : {"1", "7", "512", "65536"}) {
        SCOPED_TRACE(block);
        const ToolRun run = run_tool(scratch, {"--in", "in.wav", "--set", "Mix=0", "--block", block, "--plugin", plugin});
        ASSERT_EQ(run.exit_code, 0) << run.err;
        const Audio out = read_wav(scratch / "work" / "out.wav");
        EXPECT_EQ(out.sample_rate, 44100);
        ASSERT_EQ(out.channels, 2);
        // Mix=0 leaves the tail silent from its first frame, so it ends after exactly the hold:
        // 0.5 s × 44100 = 22050 frames.
        ASSERT_EQ(out.frames(), input.frames() + 22050); // quiet at once: the tail is the hold time
        for (int c = 0; c < 2; ++c) {
            // Only the first input.frames() frames of the output are compared. The input was
            // written as float, so a bit-exact match is expected.
            EXPECT_TRUE(std::equal(input.samples[c].begin(), input.samples[c].end(), out.samples[c].begin()));
        }
        // Exactly zero, not merely quiet: pass-through adds nothing after the input.
        EXPECT_EQ(peak(out, input.frames(), out.frames()), 0.0f);
    }
}

// The JSON goes inside the preset file format built by the shared helper. The temporary stream is
// flushed and closed at the end of the statement, before any run reads the file.
void write_preset(const std::filesystem::path& path, const std::string& fields_json) {
    std::ofstream(path, std::ios::binary) << nivora::testing::preset_file_bytes(fields_json);
}

// Compares only the first input.frames() samples of each input channel and ignores the tail and
// any extra output channels.
bool output_equals_input(const ScratchFolder& scratch, const Audio& input) {
    const Audio out = read_wav(scratch / "work" / "out.wav");
    for (int c = 0; c < input.channels; ++c) {
        if (!std::equal(input.samples[c].begin(), input.samples[c].end(), out.samples[c].begin())) return false;
    }
    return true;
}

// Mix has id 0. The preset applies first, then --set on top of it.
TEST(RenderTool, PresetAppliesBeforeTheSettings) {
    ScratchFolder scratch;
    const Audio input = noise(48000, 2, 4800, 11);
    write_wav(scratch / "work" / "in.wav", input);
    // Key "0" sets Mix, so this preset is fully dry and wet.nvr below is fully wet.
    write_preset(scratch / "work" / "dry.nvr", R"({"parameters":{"0":0.0},"properties":{}})");
    write_preset(scratch / "work" / "wet.nvr", R"({"parameters":{"0":1.0},"properties":{}})");

    ToolRun run = run_tool(scratch, {"--in", "in.wav", "--preset", "dry.nvr"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_TRUE(output_equals_input(scratch, input));

    run = run_tool(scratch, {"--in", "in.wav", "--preset", "wet.nvr"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_FALSE(output_equals_input(scratch, input));

    // --set comes before --preset on the command line and still wins, so the order in which the
    // two are applied does not follow the order of the arguments.
    run = run_tool(scratch, {"--in", "in.wav", "--set", "Mix=0", "--preset", "wet.nvr"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_TRUE(output_equals_input(scratch, input));
}

TEST(RenderTool, MonoInputGivesStereoOutputWithTheInputOnTheLeft) {
    ScratchFolder scratch;
    const Audio input = noise(48000, 1, 4800, 3);
    // The file is 16-bit, so the comparison below uses the samples as read back, not the float
    // noise, which the 16-bit rounding has changed.
    write_wav(scratch / "work" / "mono.wav", input, /*pcm16=*/true);
    const Audio as_read = read_wav(scratch / "work" / "mono.wav");

    // The lowercase "mix" works because names ignore letter case.
    ToolRun run = run_tool(scratch, {"--in", "mono.wav", "--set", "mix=0", "--dry-out", "dry.wav"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    Audio out = read_wav(scratch / "work" / "out.wav");
    ASSERT_EQ(out.channels, 2);
    // 4800 input frames plus a 0.5 s hold at 48 kHz, which is 24000 frames.
    ASSERT_EQ(out.frames(), input.frames() + 24000);
    EXPECT_TRUE(std::equal(as_read.samples[0].begin(), as_read.samples[0].end(), out.samples[0].begin()));
    // The right channel is wrapped as a one-channel Audio so that peak can check it alone; it must
    // be all zeros.
    EXPECT_EQ(peak(Audio{48000, 1, 0, 0, {out.samples[1]}}, 0, out.frames()), 0.0f);
    // The dry copy keeps the input's single channel, even though the output is stereo.
    EXPECT_EQ(read_wav(scratch / "work" / "dry.wav").channels, 1);

    // With the default settings the mono input also gets a reverb tail of valid length.
    run = run_tool(scratch, {"--in", "mono.wav"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    out = read_wav(scratch / "work" / "out.wav");
    ASSERT_EQ(out.channels, 2);
    expect_valid_tail(out, input.frames());
}

// Texts are parsed by the plug-in itself, units and all; names ignore letter case.
TEST(RenderTool, SettingsAcceptThePluginsOwnTexts) {
    ScratchFolder scratch;
    write_wav(scratch / "work" / "in.wav", noise(48000, 2, 2400, 5));
    const std::vector<std::vector<std::string>> cases = {
        {"--set", "Mix=35"},
        {"--set", "Length=200 ms", "--set", "Low Cut=1 kHz", "--set", "HIGH CUT = 8 kHz"},
        {"--set", "Wet Gain=-6", "--set", "Mix=20", "--set", "Mix=35"},
    };
    for (const auto& settings : cases) {
        std::vector<std::string> args{"--in", "in.wav", "--block", "64"};
        args.insert(args.end(), settings.begin(), settings.end());
        const ToolRun run = run_tool(scratch, args);
        // settings[1] is the first NAME=TEXT of the case, which names the case in a failure
        // message.
        EXPECT_EQ(run.exit_code, 0) << settings[1] << ": " << run.err;
    }
}

// The error text only has to appear somewhere in the single line; it need not be the whole
// message.
struct BadCase {
    std::vector<std::string> args;
    std::string error;
};

// Every bad input: exit 2, one line on standard error, nothing on standard output, and no
// output file (not even a partial or temporary one) in the folder.
TEST(RenderTool, BadInputGivesOneErrorLineExitTwoAndNoOutputFile) {
    ScratchFolder scratch;
    write_wav(scratch / "work" / "in.wav", noise(48000, 2, 480, 1));
    // Three channels, which the tool refuses.
    write_wav(scratch / "work" / "surround.wav", noise(48000, 3, 480, 1));
    // These two files exist but hold text, unlike the missing.* names, which exist nowhere.
    std::ofstream(scratch / "work" / "broken.nvr") << "not a preset";
    std::ofstream(scratch / "work" / "text.wav") << "not audio";
    const std::vector<BadCase> cases = {
        {{"--in", "in.wav", "--set", "Sparkle=3"}, "unknown parameter \"Sparkle\" (known: Mix, "},
        {{"--in", "in.wav", "--set", "Mix=lots"}, "cannot read \"lots\" as a value of Mix"},
        {{"--in", "in.wav", "--set", "Length"}, "--set expects NAME=TEXT"},
        {{"--in", "missing.wav"}, "cannot read input file \"missing.wav\": No such file or directory"},
        {{"--in", "text.wav"}, "cannot read input file \"text.wav\""},
        {{"--in", "surround.wav"}, "has 3 channels; only mono and stereo files can be rendered"},
        {{"--in", "in.wav", "--preset", "missing.nvr"}, "cannot read preset file \"missing.nvr\""},
        // The plug-in's own reason joins the line.
        {{"--in", "in.wav", "--preset", "broken.nvr"}, "could not load preset file \"broken.nvr\": "},
        {{"--in", "in.wav", "--plugin", "missing.clap"}, "cannot load the plug-in"},
        {{"--in", "in.wav", "--plugin", "in.wav"}, "cannot load the plug-in"},
        {{"--in", "in.wav", "--block", "0"}, "--block expects a whole number from 1 to 65536"},
        {{"--in", "in.wav", "--block", "64k"}, "--block expects a whole number"},
        {{"--in", "in.wav", "--loud"}, "unknown option \"--loud\""},
        {{"--in", "in.wav", "--out"}, "--out needs a value"},
        {{"--in", "in.wav", "--out", "x.wav", "--dry-out", "x.wav"}, "name the same file"},
        {{"--in", "in.wav", "--out", "no/such/folder/out.wav"}, "cannot write output file"},
        // The output's temporary file exists by then and must go too.
        {{"--in", "in.wav", "--dry-out", "no/such/folder/dry.wav"}, "cannot write output file"},
    };
    // This snapshot is taken after every input is written, so each case must leave the folder
    // holding exactly these files.
    const auto inputs = scratch.entries();
    for (const BadCase& bad : cases) {
        SCOPED_TRACE(::testing::PrintToString(bad.args));
        const ToolRun run = run_tool(scratch, bad.args);
        EXPECT_EQ(run.exit_code, 2);
        EXPECT_EQ(run.out, "");
        // Exactly one line, starting with the tool's name.
        EXPECT_THAT(lines_of(run.err), ElementsAre(AllOf(StartsWith("nivora-render: "), HasSubstr(bad.error))));
        EXPECT_EQ(scratch.entries(), inputs);
    }
}

TEST(RenderTool, InterruptedRenderLeavesNoFileBehind) {
    ScratchFolder scratch;
    // Single-frame blocks and an endless tail keep it busy long enough to be caught.
    const int pid = start_tool(scratch, {"--set", "Length=Infinite", "--block", "1"});
    // The loop polls up to 10000 times, 1 ms apart, about 10 s in all, until the temporary output
    // file appears. Sending the signal only then makes sure the interruption comes while writing
    // is in progress.
    bool writing = false;
    for (int i = 0; i < 10000 && !writing; ++i) {
        for (const std::string& name : scratch.entries()) writing = writing || name.starts_with(".out.wav.partial-");
        if (!writing) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(writing);
    ::kill(pid, SIGINT);
    // wait_for_tool reaps the child. A signalled child leaves exit_code at -1 and sets
    // term_signal.
    const ToolRun run = wait_for_tool(scratch, pid);
    // The process must die by SIGINT itself, not exit with a status.
    EXPECT_EQ(run.term_signal, SIGINT);
    // No input file was written here, so the folder must be entirely empty once the temporary file
    // is gone.
    EXPECT_THAT(scratch.entries(), IsEmpty());
}

TEST(RenderTool, HelpPrintsUsageAndSucceeds) {
    ScratchFolder scratch;
    const ToolRun run = run_tool(scratch, {"--help"});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_THAT(run.out, StartsWith("Usage: nivora-render [--in IN.wav]"));
    // Help writes no files, not even the default out.wav.
    EXPECT_THAT(scratch.entries(), IsEmpty());
}

} // namespace
