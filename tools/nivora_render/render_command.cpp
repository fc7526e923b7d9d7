/*
 * Runs a full render: opens the input (a generated demo signal when no path is given), picks and
 * loads the plug-in, applies settings and preset, creates the output files, starts the plug-in and
 * renders, then commits the files and formats the summary. Each step returns its failure message
 * at once; steps that call into the plug-in go through run_plugin_step, so the plug-in's log
 * becomes part of that message.
 */
#include "tools/nivora_render/render_command.h"

#include "tools/nivora_render/demo_signal.h"
#include "tools/nivora_render/memory_source.h"
#include "tools/nivora_render/param_settings.h"
#include "tools/nivora_render/plugin_library.h"
#include "tools/nivora_render/plugin_path.h"
#include "tools/nivora_render/plugin_session.h"
#include "tools/nivora_render/plugin_step.h"
#include "tools/nivora_render/preset_loader.h"
#include "tools/nivora_render/render_host.h"
#include "tools/nivora_render/render_loop.h"
#include "tools/nivora_render/summary.h"
#include "tools/nivora_render/wav_file_source.h"
#include "tools/nivora_render/wav_file_writer.h"

#include <limits>
#include <memory>

namespace nivora::render {
namespace {

using Summary = Result<std::string>;

Result<std::unique_ptr<AudioSource>> open_source(const RenderOptions& options) {
    if (!options.input_path) {
        // The demo source is always stereo at demo_sample_rate.
        return std::unique_ptr<AudioSource>(std::make_unique<MemorySource>(demo_sample_rate, 2, make_demo_signal()));
    }
    auto file = WavFileSource::open(*options.input_path);
    if (!file) return Result<std::unique_ptr<AudioSource>>::failure(file.error());
    return std::unique_ptr<AudioSource>(std::move(*file));
}

RenderFigures figures_of(const RenderOutcome& outcome, double rate) {
    RenderFigures figures;
    figures.input_seconds = static_cast<double>(outcome.input_frames) / rate;
    figures.output_seconds = static_cast<double>(outcome.output_frames) / rate;
    figures.peak_dbfs = outcome.levels.peak_dbfs();
    figures.rms_dbfs = outcome.levels.rms_dbfs();
    // With 10 s of output over 0.5 CPU seconds the factor is 20; a CPU time of zero gives infinity
    // instead of a division by zero.
    figures.realtime_factor = outcome.cpu_seconds > 0.0 ? figures.output_seconds / outcome.cpu_seconds
                                                        : std::numeric_limits<double>::infinity();
    return figures;
}

} // namespace

Summary run_render_command(const RenderOptions& options) {
    // The cheap checks of the user's input come first, the plug-in after.
    auto source = open_source(options);
    if (!source) return Summary::failure(source.error());
    // The input's rate drives the plug-in's activation, both output files and the reported
    // figures.
    const double rate = (*source)->sample_rate();

    auto plugin_path = choose_plugin_path(options.plugin_path);
    if (!plugin_path) return Summary::failure(plugin_path.error());
    // Declared in this order, they unwind as a host must: plug-in, then library, then host.
    RenderHost host;
    auto library = PluginLibrary::open(*plugin_path);
    if (!library) return Summary::failure(library.error());
    auto session = run_plugin_step(host, [&] { return PluginSession::create(**library, host); });
    if (!session) return Summary::failure(session.error());
    PluginSession& plugin = **session;

    // Settings are resolved into parameter events that the render sends in its first block.
    auto events = run_plugin_step(host, [&] { return resolve_settings(plugin.plugin(), options.settings); });
    if (!events) return Summary::failure(events.error());
    if (options.preset_path) {
        auto loaded = run_plugin_step(host, [&] {
            auto result = load_preset(plugin.plugin(), *options.preset_path);
            // Served inside the step, so messages the plug-in logs while handling the loaded state
            // are held together with the preset's own.
            plugin.serve_main_thread();
            return result;
        });
        if (!loaded) return Summary::failure(loaded.error());
    }

    // The output files are created before the plug-in starts, so a bad output path fails before
    // any processing.
    auto output = WavFileWriter::create(options.output_path, rate, 2);
    if (!output) return Summary::failure(output.error());
    std::unique_ptr<WavFileWriter> dry_output;
    if (options.dry_output_path) {
        // The dry file keeps the input's channel count, while the main output is always stereo.
        auto dry = WavFileWriter::create(*options.dry_output_path, rate, (*source)->channel_count());
        if (!dry) return Summary::failure(dry.error());
        dry_output = std::move(*dry);
    }

    auto started = run_plugin_step(host, [&] { return plugin.start(rate, options.block_size); });
    if (!started) return Summary::failure(started.error());
    auto outcome = run_plugin_step(host, [&] {
        return render(RenderJob{plugin, **source, *events, options.block_size, **output, dry_output.get()});
    });
    if (!outcome) return Summary::failure(outcome.error());

    // Both files are committed before the non-finite check, so the output file already exists when
    // that failure is reported.
    if (auto committed = (*output)->commit(); !committed) return Summary::failure(committed.error());
    if (dry_output) {
        if (auto committed = dry_output->commit(); !committed) return Summary::failure(committed.error());
    }
    if (const std::size_t bad = outcome->levels.non_finite_count(); bad > 0) {
        return Summary::failure("the plug-in produced " + std::to_string(bad) +
                                " samples that are not finite numbers; \"" + options.output_path +
                                "\" was kept for inspection");
    }
    return format_summary(options.output_path, figures_of(*outcome, rate));
}

} // namespace nivora::render
