// The main-thread half of an instance: everything the host's main thread owns.
#pragma once

#include "product/engine/tail_length.h"
#include "shell/fields/field_store.h"
#include "shell/gui/gui_state.h"
#include "shell/host/audio_ports.h"
#include "shell/host/host_extensions.h"
#include "shell/host/host_info.h"
#include "shell/main_thread/tick_state.h"
#include "shell/spectrum/spectrum_stream.h"
#include "shell/util/editor_open_flag.h"
#include "shell/util/engine_reset_request.h"
#include "shell/util/param_event_queue.h"
#include "shell/util/tail_answer.h"
#include "shell/util/tempo_holder.h"

#include <clap/all.h>

#include <cstdint>
#include <memory>
#include <optional>

namespace nivora::shell {

class MainThread {
public:
    // [main thread]
    // [main thread] Keeps the main-thread field ends; the audio-thread ends wait here while the
    // instance is inactive.
    MainThread(const clap_host_t* clap_host, FieldStorePair field_stores)
        : host(clap_host), fields(std::move(field_stores.main)), parked_audio_fields(std::move(field_stores.audio)) {}

    // [main thread] The main-thread end a host call may read, or null for an unknown id.
    const FieldEnd* field_for_host(std::uint32_t id) const { return fields.field_by_id(id); }

    // [main thread] Tells the editor whether audio runs (and at which rate).
    void send_audio_state(bool activated, std::optional<double> sample_rate);

    // [main thread, while inactive] The tail for the values of the main-thread ends at
    // `tail_bank`'s rate becomes the answer to the host's clap.tail `get`. While active the
    // audio thread keeps the answer (and tells the host when it changes).
    void update_inactive_tail();

    const clap_host_t* host;
    FieldStore fields;
    // The tick's state, domains and hooks; after `fields`, which its Fields domain reads.
    TickState tick_state{fields};
    // The audio-thread ends while inactive; moved into the AudioProcessor at activate.
    std::optional<FieldStore> parked_audio_fields;
    // Shared with the audio processor while active.
    std::shared_ptr<EditorOpenFlag> editor_open = std::make_shared<EditorOpenFlag>();
    std::shared_ptr<EngineResetRequest> engine_reset = std::make_shared<EngineResetRequest>();
    std::shared_ptr<TempoHolder> tempo;
    // The producer end of this activation's parameter event queue; none while inactive.
    std::optional<ParamEventProducer> queue_producer;
    std::shared_ptr<const HostInfo> host_info;
    // Spectrum frames for the editor; its sender is out while active.
    std::shared_ptr<SpectrumStream> spectrum_stream;
    HostExtensions host_extensions;
    PortLists ports;
    std::uint32_t latency = 0;
    // The answer to clap.tail `get`, made at init and never replaced: the host may read it from
    // any thread (see TailAnswer for who writes it when).
    std::shared_ptr<TailAnswer> tail = std::make_shared<TailAnswer>();
    // The band bank figures the tail is computed with: the rate of the newest activation, 48 kHz
    // before the first.
    product::TailBank tail_bank;
    bool active = false;
    // The editor host, set up at init. Last, so it goes first: its web view's handlers and its
    // threads reach into the members above.
    std::unique_ptr<gui::GuiState> gui;
};

} // namespace nivora::shell
