#include "shell/main_thread/main_thread.h"

namespace nivora::shell {

void MainThread::send_audio_state(bool /*activated*/, std::optional<double> /*sample_rate*/) {
    // The editor connection fills this in; without an editor there is nobody to tell.
}

} // namespace nivora::shell
