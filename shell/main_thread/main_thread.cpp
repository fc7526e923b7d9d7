#include "shell/main_thread/main_thread.h"

namespace nivora::shell {

void MainThread::send_audio_state(bool activated, std::optional<double> sample_rate) {
    // Remembered for the next full state push; dropped by the editor host while it is closed.
    tick_state.audio_sample_rate = activated ? sample_rate : std::nullopt;
    tick_state.editor().dispatch_event(editor_events::audio_state(tick_state.audio_sample_rate));
}

void MainThread::update_inactive_tail() {
    if (active) return;
    product::ParamSamples samples{};
    const auto& ends = fields.ends();
    for (std::size_t i = 0; i < ends.size(); ++i)
        samples[i] = {ends[i].base(), ends[i].modulation()};
    (void)tail->store(product::tail_samples(samples, tail_bank));
}

} // namespace nivora::shell
