/*
 * Runs a preset load asked for by the host to completion by driving the main-thread tick twice
 * around one load request on the preset module.
 */
#include "shell/presets/host_preset_load.h"

#include "shell/main_thread/main_thread.h"
#include "shell/main_thread/tick.h"
#include "shell/presets/preset_check.h"
#include "shell/presets/preset_module.h"

namespace nivora::shell {

Result<Unit, PresetFileError> load_preset_for_host(MainThread& main,
                                                   const std::filesystem::path& path) {
    using R = Result<Unit, PresetFileError>;
    // Only the full preset module takes load requests; other preset hooks, or none, fail here.
    auto* presets = dynamic_cast<PresetModule*>(main.tick_state.presets());
    if (presets == nullptr) return R::failure({"This instance has no presets"});
    // A tick cannot run inside a running tick, so a call from a modal loop fails instead of
    // nesting.
    if (main.tick_state.running) {
        return R::failure({"Error loading preset file " + display_path(path) +
                           ": $nThe plug-in is busy with another change. Try again."});
    }
    if (auto checked = check_preset_file(path); !checked) return checked;
    // The first tick applies whatever was already waiting, and any outcome it leaves is discarded,
    // so the next take reads only this request's result.
    on_main_thread_tick(main);
    (void)presets->take_load_outcome();
    presets->request_load(path, false);
    on_main_thread_tick(main);
    // An empty outcome after the second tick means the tick step never handled the request.
    if (auto outcome = presets->take_load_outcome()) return std::move(*outcome);
    return R::failure(
        {"Error loading preset file " + display_path(path) + ": $nThe load did not take place."});
}

} // namespace nivora::shell
