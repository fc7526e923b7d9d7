// The host's project save and load (clap.state): the whole state blob on the host's stream.
#pragma once

#include "framework/result.h"

#include <clap/all.h>

namespace nivora::shell {

class MainThread;

// [main thread] Writes every domain. Values the audio thread handed back since the last tick
// are taken over first, so that the save holds what the audio side holds. The error is the
// first write or serialisation error.
Result<Unit> save_host_state(MainThread& main, const clap_ostream_t& stream);

// [main thread] Reads a blob and applies its domains. Logs "host state load (editor_open=...)"
// at debug level first. On success: sets `state_just_loaded_by_host`, shows the loaded values
// to an open editor, asks a host that offers clap.params to rescan the values, and asks for a
// main-thread callback so the follow-up tick runs soon. On failure the domains read before the
// error stay applied.
Result<Unit> load_host_state(MainThread& main, const clap_istream_t& stream);

} // namespace nivora::shell
