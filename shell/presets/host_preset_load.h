// A preset load the host's preset browser asks for: performed at once, through the same load
// request and tick step as the editor's preset loads.
#pragma once

#include "framework/result.h"
#include "shell/presets/preset_file.h"

#include <filesystem>

namespace nivora::shell {

class MainThread;

// [main thread] Loads the preset file `path` before returning, as the editor's loads do: one
// undo step, the dirty mark cleared, the new values shown to the editor and sent to the host.
// The file is read once first, so a file that does not read changes nothing. Whatever waited
// for the tick (a host state load, an editor's preset choice) is applied before the request, so
// nothing can drop or replace it. Fails with the preset module's error text, also when called
// from inside a running tick, where no tick can run.
Result<Unit, PresetFileError> load_preset_for_host(MainThread& main,
                                                   const std::filesystem::path& path);

} // namespace nivora::shell
