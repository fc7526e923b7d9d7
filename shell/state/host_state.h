// The host's save and load (clap.state, and clap.state-context by context): the state blob on
// the host's stream.
#pragma once

#include "framework/result.h"

#include <clap/all.h>

namespace nivora::shell {

class MainThread;

// What a host save writes and a host load applies.
enum class StateScope {
    // Every domain: projects and duplicated instances (clap.state).
    Everything,
    // The "Fields" domain alone: a save writes exactly the bytes a preset file holds, a load
    // applies a blob's Fields and reads past its other domains.
    Preset,
};

// [main thread] Writes the domains of `scope`. Values the audio thread handed back since the
// last tick are taken over first, so that the save holds what the audio side holds. The error
// is the first write or serialisation error.
Result<Unit> save_host_state(MainThread& main, const clap_ostream_t& stream,
                             StateScope scope = StateScope::Everything);

// [main thread] Reads a blob of either kind and applies its domains of `scope`; a domain the
// blob lacks (a preset blob has Fields only) keeps its value. Logs "host state load
// (editor_open=...)" at debug level first. On success: sets `state_just_loaded_by_host`, shows
// the loaded values to an open editor, asks a host that offers clap.params to rescan the values,
// and asks for a main-thread callback so the follow-up tick runs soon. On failure the domains
// read before the error stay applied.
Result<Unit> load_host_state(MainThread& main, const clap_istream_t& stream,
                             StateScope scope = StateScope::Everything);

} // namespace nivora::shell
