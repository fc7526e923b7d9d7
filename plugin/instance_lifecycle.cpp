#include "plugin/instance_lifecycle.h"

#include "framework/log/logger.h"
#include "plugin/host_capabilities.h"
#include "shell/audio_thread/audio_processor.h"
#include "shell/gui/editor_setup.h"
#include "shell/main_thread/main_thread.h"
#include "shell/main_thread/tick.h"
#include "shell/presets/factory_folder.h"
#include "shell/presets/preset_setup.h"

namespace nivora::plugin {

using shell::MainThread;

Checked<std::unique_ptr<MainThread>> build_main_thread(PluginInstance& instance) {
    const clap_host_t* host = instance.host();

    // I1 Logging: the first instance installs the process-wide logger.
    log::install();
    // I2 Field store: both ends of every field at the parameter's default.
    auto main = std::make_unique<MainThread>(host, shell::FieldStore::create_pair());
    // I3 Shared flags, both false: editor open, engine reset request.
    main->editor_open = std::make_shared<shell::EditorOpenFlag>();
    main->engine_reset = std::make_shared<shell::EngineResetRequest>();
    // I4 Host identification.
    main->host_info = std::make_shared<const shell::HostInfo>(identify_host(host));
    // I5 The host's undo extension.
    main->host_extensions.undo = static_cast<const clap_host_undo_t*>(
        shell::query_host_extension(host, CLAP_EXT_UNDO));
    // I6 Preset folder, created with its parents; a failure is logged and init goes on.
    std::filesystem::path preset_folder = shell::create_preset_folder();
    // The factory bank, written once: only while the folder holds no "Factory" folder.
    shell::install_factory_presets(preset_folder);
    // I7 Preset module with its PresetMeta domain, and the undo history; "Init Preset.nvr" is
    // requested for the tick of I13.
    shell::install_presets_and_undo(*main, std::move(preset_folder), shell::preset_platform());
    // I8 The host's latency, params and tail extensions.
    main->host_extensions.latency = static_cast<const clap_host_latency_t*>(
        shell::query_host_extension(host, CLAP_EXT_LATENCY));
    main->host_extensions.params = static_cast<const clap_host_params_t*>(
        shell::query_host_extension(host, CLAP_EXT_PARAMS));
    main->host_extensions.tail = static_cast<const clap_host_tail_t*>(
        shell::query_host_extension(host, CLAP_EXT_TAIL));
    // I9 Editor state and the display scale shared between instances (waits for its first value).
    shell::gui::set_up_editor_host(*main);
    main->spectrum_stream = shell::SpectrumStream::create();
    // I10 Audio and note ports.
    main->ports = shell::build_port_lists();
    // I11 Latency starts at 0 samples. Until the first activation names a rate, the tail is
    // given for 48 kHz: a host asking that early learns how long the reverb rings (and whether
    // forever) in the most common rate, where 0 would tell it there is nothing to wait for.
    main->latency = 0;
    main->tail_bank = product::tail_bank_for_rate(48000.0).value_or(product::TailBank{});
    // I12 Tempo holder at 120 beats per minute.
    main->tempo = std::make_shared<shell::TempoHolder>();
    // I13 One main-thread tick: initialises the undo history and loads the start-up preset.
    shell::construction_tick(*main);
    return main;
}

Checked<Unit> activate_instance(PluginInstance& instance, double sample_rate, uint32_t max_frames) {
    MainThread& main = *instance.main_thread;

    // A1 Mark active and tell the editor.
    main.active = true;
    main.send_audio_state(true, sample_rate);
    // A2 New parameter event queue: producer to the main thread, consumer to the processor.
    auto queue = shell::make_param_event_queue();
    main.queue_producer.emplace(std::move(queue.producer));

    // A later failure leaves the main-thread side inactive again, so that no producer without a
    // consumer keeps collecting records.
    auto fail = [&](PluginError error) -> Checked<Unit> {
        main.active = false;
        main.send_audio_state(false, std::nullopt);
        main.queue_producer.reset();
        return Checked<Unit>::failure(std::move(error));
    };

    // A3 Engine for this rate and maximum block, starting at the current parameter values; then
    // the spectrum sender, taken only once the engine exists so a failure cannot strand it. The
    // parked ends first take what the main thread set while inactive: starting from their old
    // values, the engine would ramp to the current ones in the first block.
    (void)main.parked_audio_fields->poll_all();
    product::ParamSamples initial{};
    const auto& ends = main.parked_audio_fields->ends();
    for (std::size_t i = 0; i < ends.size(); ++i) initial[i] = {ends[i].base(), ends[i].modulation()};
    const std::uint64_t block = max_frames == 0 ? 1 : max_frames;
    auto engine = product::EngineProcessor::create(sample_rate, block, initial);
    if (!engine) return fail(PluginError::own(engine.error().display()));
    auto sender = main.spectrum_stream->take_sender(engine->band_count());
    if (!sender) return fail(PluginError::own("Spectrum sender unavailable"));

    // A4 Latency: report a change to the host only when it differs.
    const uint32_t engine_latency = engine->latency();
    if (engine_latency != main.latency) {
        main.latency = engine_latency;
        if (main.host_extensions.can_report_latency()) main.host_extensions.latency->changed(main.host);
    }
    // A5 The tail at this rate, for the values the engine starts with. From here on the audio
    // thread keeps the answer; an answer that changed with the activation is reported to the host
    // by the first block (clap.tail's `changed` belongs to the audio thread).
    const auto& started = engine->handle().engine();
    main.tail_bank = product::tail_bank(started.bank(), started.transform().hop(),
                                        started.transform().block_length());
    const bool tail_changed = main.tail->store(product::tail_samples(initial, main.tail_bank));
    const clap_host_tail_t* host_tail =
        main.host_extensions.can_report_tail() ? main.host_extensions.tail : nullptr;
    // A6 Move the audio-thread pieces into the processor.
    shell::AudioProcessorParts parts{main.host,        std::move(*main.parked_audio_fields),
                                     std::move(queue.consumer), main.tempo,
                                     main.editor_open, main.engine_reset,
                                     main.host_info,   std::move(*engine),
                                     std::move(sender), main.tail,
                                     main.tail_bank,   host_tail,
                                     tail_changed};
    main.parked_audio_fields.reset();
    instance.audio_processor = std::make_unique<shell::AudioProcessor>(std::move(parts));
    // A7 Active. What the host missed while inactive goes out with the first block.
    instance.active = true;
    shell::deliver_pending_notifications(main);
    return Unit{};
}

void deactivate_instance(PluginInstance& instance) {
    MainThread& main = *instance.main_thread;
    // D1 Mark inactive and tell the editor.
    main.active = false;
    main.send_audio_state(false, std::nullopt);
    // D2 The audio-thread field ends come back with the values the audio thread last held.
    main.parked_audio_fields.emplace(instance.audio_processor->take_fields());
    // D3 No queue while inactive.
    main.queue_producer.reset();
    // D4 The spectrum sender goes back, so the next activation can take it again.
    if (auto sender = instance.audio_processor->take_spectrum_sender()) {
        main.spectrum_stream->give_back_sender(std::move(*sender));
    }
    // D5 Drop the engine and the rest of the processor.
    instance.audio_processor.reset();
    instance.active = false;
}

} // namespace nivora::plugin
