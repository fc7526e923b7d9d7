// The audio-thread half of an instance, present exactly while the host keeps it activated.
#pragma once

#include "product/engine/engine_processor.h"
#include "product/engine/tail_length.h"
#include "shell/audio_thread/host_quirks.h"
#include "shell/fields/field_store.h"
#include "shell/fields/param_id_list.h"
#include "shell/host/host_info.h"
#include "shell/spectrum/spectrum_stream.h"
#include "shell/util/editor_open_flag.h"
#include "shell/util/engine_reset_request.h"
#include "shell/util/param_event_queue.h"
#include "shell/util/tail_answer.h"
#include "shell/util/tempo_holder.h"

#include <clap/all.h>
#include <cstdint>
#include <memory>

namespace nivora::shell {

// Everything activate moves into the processor.
struct AudioProcessorParts {
    const clap_host_t* host = nullptr;
    FieldStore fields;
    ParamEventConsumer queue_consumer;
    std::shared_ptr<TempoHolder> tempo;
    std::shared_ptr<EditorOpenFlag> editor_open;
    std::shared_ptr<EngineResetRequest> engine_reset;
    std::shared_ptr<const HostInfo> host_info;
    product::EngineProcessor engine;
    std::optional<SpectrumSender> spectrum_sender;
    // The clap.tail answer, kept by the audio thread while active; the bank figures of this
    // rate; the host's clap.tail (null when it offers none or no `changed`); and whether the
    // answer changed at activation, which the first block then reports.
    std::shared_ptr<TailAnswer> tail = std::make_shared<TailAnswer>();
    product::TailBank tail_bank{};
    const clap_host_tail_t* host_tail = nullptr;
    bool tail_changed_at_activation = false;
};

// Why a process call failed. Texts are static so that failing never allocates here.
struct ProcessError {
    const char* text = nullptr;
    std::optional<product::EngineError> engine;
};

class AudioProcessor {
public:
    // [main thread] Built by activate.
    explicit AudioProcessor(AudioProcessorParts parts);

    // [audio thread] The host's process call while active. Returns the status, or sets `error`
    // and returns CLAP_PROCESS_ERROR: only a block without usable output buffers (or an engine
    // refusal) fails. What a host gets slightly wrong otherwise is worked around (HostQuirk).
    clap_process_status process(const clap_process_t& process, ProcessError& error);

    // [audio thread, or main thread but never during process] The host's flush while active.
    void flush(const clap_input_events_t* in_events, const clap_output_events_t* out_events);

    // [audio thread] The host's reset: the engine clears its state at the next frame.
    void request_engine_reset() { engine_reset_->request(); }

    // [while the audio thread does not run] What the engine was started and driven with.
    const product::EngineProcessor& engine() const { return engine_; }

    // [main thread] Deactivate takes the field ends and the spectrum sender back.
    FieldStore take_fields() { return std::move(fields_); }
    std::optional<SpectrumSender> take_spectrum_sender() { return std::move(spectrum_sender_); }

private:
    class SharedFrameFlags final : public product::FrameFlags {
    public:
        SharedFrameFlags(EditorOpenFlag& open, EngineResetRequest& reset) : open_(open), reset_(reset) {}
        bool take_reset_request() override { return reset_.take(); }
        bool editor_open() const override { return open_.is_open(); }

    private:
        EditorOpenFlag& open_;
        EngineResetRequest& reset_;
    };

    // The channels of one side's first port that a block uses.
    struct PortChannels {
        float* const* data = nullptr;
        std::uint32_t count = 0;
    };
    struct BlockPorts {
        PortChannels in, out;
        // Set when the output port cannot be written: the block's audio is not run.
        const char* output_error = nullptr;
    };

    BlockPorts resolve_ports(const clap_process_t& process, bool& call_main_thread);
    // Runs frames [from, to) of the block; false with `error` set on a failure.
    bool run_frames(const BlockPorts& ports, std::uint32_t from, std::uint32_t to,
                    ProcessError& error);
    // The next usable event from index `e` on (advanced past it), or null at the list's end.
    const clap_event_header_t* next_event(const clap_input_events_t* list, std::uint32_t count,
                                          std::uint32_t& e, bool& call_main_thread);
    // Logs a quirk the first time per activation; asks for the callback that prints it.
    void note(HostQuirk quirk, bool& call_main_thread) {
        if (quirks_.note(quirk)) call_main_thread = true;
    }
    // Takes the changed marks of the fields into the parameter samples and the changed-ids list.
    void take_changed_params();

    // Applies one value or modulation event; true for those two kinds, known id or not.
    bool apply_param_event(const clap_event_header_t& header);

    // After a block's frames: the tail for Length and Tone as the engine now runs them becomes
    // the clap.tail answer, and a changed answer is reported to the host.
    void update_tail();

    const clap_host_t* host_;
    FieldStore fields_;
    // False only while no field end can hold a changed mark: lets blocks without parameter
    // changes skip looking at every end.
    bool marks_may_be_set_ = true;
    ParamEventConsumer queue_consumer_;
    std::shared_ptr<TempoHolder> tempo_;
    std::shared_ptr<EditorOpenFlag> editor_open_;
    std::shared_ptr<EngineResetRequest> engine_reset_;
    std::shared_ptr<const HostInfo> host_info_;
    product::EngineProcessor engine_;
    std::optional<SpectrumSender> spectrum_sender_;
    SharedFrameFlags frame_flags_;
    product::ParamSamples samples_{};
    ParamIdList changed_ids_;
    // Built with the processor at activate, so every activation logs its quirks again.
    HostQuirkLog quirks_;
    std::shared_ptr<TailAnswer> tail_;
    product::TailBank tail_bank_;
    const clap_host_tail_t* host_tail_;
    // Length and Tone as the answer was last computed for, and an answer the host has not heard.
    product::ParamSample tail_length_;
    product::ParamSample tail_tone_;
    bool tail_unreported_;
};

} // namespace nivora::shell
