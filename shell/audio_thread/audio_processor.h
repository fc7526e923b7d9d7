// The audio-thread half of an instance, present exactly while the host keeps it activated.
#pragma once

#include "shell/fields/field_store.h"
#include "shell/fields/param_id_list.h"
#include "shell/host/host_info.h"
#include "shell/util/editor_open_flag.h"
#include "shell/util/engine_reset_request.h"
#include "shell/util/param_event_queue.h"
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
    double sample_rate = 48000.0;
    std::uint32_t max_frames = 1;
};

// Why a process call failed. Texts are static so that failing never allocates here.
struct ProcessError {
    const char* text;
    bool unexpected; // reported as "Plugin panicked" rather than as the text
};

class AudioProcessor {
public:
    // [main thread] Built by activate.
    explicit AudioProcessor(AudioProcessorParts parts);

    // [audio thread] The host's process call while active. Returns the status, or sets `error`
    // and returns CLAP_PROCESS_ERROR.
    clap_process_status process(const clap_process_t& process, ProcessError& error);

    // [audio thread, or main thread but never during process] The host's flush while active.
    void flush(const clap_input_events_t* in_events, const clap_output_events_t* out_events);

    // [main thread] Deactivate takes the field ends back.
    FieldStore take_fields() { return std::move(fields_); }

    double sample_rate() const { return sample_rate_; }

private:
    // Applies one value or modulation event; true for those two kinds, known id or not.
    bool apply_param_event(const clap_event_header_t& header);

    const clap_host_t* host_;
    FieldStore fields_;
    ParamEventConsumer queue_consumer_;
    std::shared_ptr<TempoHolder> tempo_;
    std::shared_ptr<EditorOpenFlag> editor_open_;
    std::shared_ptr<EngineResetRequest> engine_reset_;
    std::shared_ptr<const HostInfo> host_info_;
    double sample_rate_;
    std::uint32_t max_frames_;
    ParamIdList changed_ids_;
};

} // namespace nivora::shell
