// The clap_plugin callbacks: checks at the boundary, then the lifecycle steps.
#include "framework/log/logger.h"
#include "plugin/extension_table.h"
#include "plugin/instance_access.h"
#include "plugin/instance_lifecycle.h"
#include "shell/audio_thread/audio_processor.h"
#include "shell/main_thread/main_thread.h"
#include "shell/main_thread/tick.h"

namespace nivora::plugin {
namespace {

// Does its own checks instead of going through instance_call, because it is the one callback that
// moves the lifecycle out of Created.
bool CLAP_ABI plugin_init(const clap_plugin_t* plugin) {
    return catch_at_boundary(
        false,
        [&] {
            if (plugin == nullptr) {
                report_error(plugin, PluginError::null_plugin());
                return false;
            }
            auto* instance = static_cast<PluginInstance*>(plugin->plugin_data);
            if (instance == nullptr) {
                report_error(plugin, PluginError::destroyed_instance());
                return false;
            }
            // The compare-exchange makes init one-shot: only a caller that finds Created moves on,
            // and any other sees the current state in expected; example: a second init after
            // success finds Ready and is refused as already initialised.
            Lifecycle expected = Lifecycle::Created;
            if (!instance->lifecycle.compare_exchange_strong(expected, Lifecycle::Initialising,
                                                             std::memory_order_acq_rel)) {
                switch (expected) {
                case Lifecycle::Ready: report_error(plugin, PluginError::already_initialised()); break;
                case Lifecycle::Destroyed: report_error(plugin, PluginError::being_destroyed()); break;
                // Covers Initialising and InitFailed, both told that init failed earlier.
                default: report_error(plugin, PluginError::init_failed_earlier()); break;
                }
                return false;
            }
            // An exception from building is logged with its message and turned into an error here,
            // so the lifecycle still reaches InitFailed instead of staying in Initialising.
            Checked<std::unique_ptr<shell::MainThread>> built = [&] {
                try {
                    return build_main_thread(*instance);
                } catch (const std::exception& e) {
                    log::write(log::Level::Error, "vesk_plugin::plugin", e.what());
                    return Checked<std::unique_ptr<shell::MainThread>>::failure(PluginError::panicked());
                }
            }();
            if (!built) {
                // InitFailed is final: a later init and every other instance callback except
                // destroy are refused.
                instance->lifecycle.store(Lifecycle::InitFailed, std::memory_order_release);
                report_error(plugin, built.error());
                return false;
            }
            // main_thread is set before Ready is published with release ordering, so any call
            // admitted by check_instance sees it.
            instance->main_thread = std::move(*built);
            instance->lifecycle.store(Lifecycle::Ready, std::memory_order_release);
            return true;
        },
        [&] { report_panic(plugin); });
}

void CLAP_ABI plugin_destroy(const clap_plugin_t* plugin) {
    catch_at_boundary_void(
        [&] {
            if (plugin == nullptr) {
                report_error(plugin, PluginError::null_plugin());
                return;
            }
            auto* instance = static_cast<PluginInstance*>(plugin->plugin_data);
            if (instance == nullptr) {
                report_error(plugin, PluginError::destroyed_instance());
                return;
            }
            // Every state but Destroyed is freed, so an instance whose init failed or never ran
            // can still be destroyed.
            const Lifecycle state = instance->lifecycle.load(std::memory_order_acquire);
            if (state == Lifecycle::Destroyed) {
                report_error(plugin, PluginError::being_destroyed());
                return;
            }
            // An active instance is deactivated first and the audio thread's queued warnings
            // drained, so they print before the instance is freed.
            if (state == Lifecycle::Ready && instance->active) {
                deactivate_instance(*instance);
                log::drain_realtime();
            }
            // The exchange lets exactly one of two racing destroy calls delete; the one that finds
            // Destroyed already set leaves.
            if (instance->lifecycle.exchange(Lifecycle::Destroyed, std::memory_order_acq_rel) ==
                Lifecycle::Destroyed) {
                return; // someone else is freeing it
            }
            delete instance; // drops the main thread half and the clap_plugin record with it
        },
        [&] { report_panic(plugin); });
}

// min_frames is not used; only sample_rate and max_frames reach activate_instance.
bool CLAP_ABI plugin_activate(const clap_plugin_t* plugin, double sample_rate, uint32_t /*min_frames*/,
                              uint32_t max_frames) {
    return instance_call(
        plugin, Access::Ready, false, [&](PluginInstance& instance) -> Checked<bool> {
            log::drain_realtime(); // what the previous activation's audio thread still queued
            // A second activate without a deactivate between is refused and reported, leaving the
            // running activation as it was.
            if (instance.active) return Checked<bool>::failure(PluginError::already_active());
            auto activated = activate_instance(instance, sample_rate, max_frames);
            if (!activated) return Checked<bool>::failure(activated.error());
            return true;
        });
}

void CLAP_ABI plugin_deactivate(const clap_plugin_t* plugin) {
    instance_call_void(plugin, Access::Ready, [&](PluginInstance& instance) -> Checked<Unit> {
        // Deactivating an inactive instance is reported as an error rather than ignored.
        if (!instance.active) return Checked<Unit>::failure(PluginError::not_active());
        deactivate_instance(instance);
        log::drain_realtime(); // the last blocks' warnings, before the host moves on
        return Unit{};
    });
}

// start_processing, stop_processing and reset share this check.
bool check_active(const clap_plugin_t* plugin) {
    return instance_call(plugin, Access::Ready, false, [&](PluginInstance& instance) -> Checked<bool> {
        if (!instance.active) return Checked<bool>::failure(PluginError::not_active());
        return true;
    });
}

// start_processing succeeds exactly when the instance is ready and active; stop_processing runs
// the same check only so misuse is reported.
bool CLAP_ABI plugin_start_processing(const clap_plugin_t* plugin) { return check_active(plugin); }
void CLAP_ABI plugin_stop_processing(const clap_plugin_t* plugin) { (void)check_active(plugin); }

// A reverb that keeps ringing after the host's reset (a transport jump, a bounce) is wrong:
// the engine drops its tail at the next frame.
void CLAP_ABI plugin_reset(const clap_plugin_t* plugin) {
    if (!check_active(plugin)) return;
    // A passed check means plugin and its plugin_data are non-null and the instance is active.
    auto* instance = static_cast<PluginInstance*>(plugin->plugin_data);
    instance->audio_processor->request_engine_reset();
}

// CLAP_PROCESS_ERROR is returned whenever a check fails or the processor reports a problem; the
// processor's own status passes through only on a clean block.
clap_process_status CLAP_ABI plugin_process(const clap_plugin_t* plugin, const clap_process_t* process) {
    return instance_call(plugin, Access::Ready, clap_process_status{CLAP_PROCESS_ERROR},
                         [&](PluginInstance& instance) -> Checked<clap_process_status> {
                             if (!instance.active || !instance.audio_processor) {
                                 return Checked<clap_process_status>::failure(PluginError::not_active());
                             }
                             // Every refusal here is a static text: the audio thread allocates nothing.
                             if (process == nullptr) {
                                 return Checked<clap_process_status>::failure(PluginError::null_process());
                             }
                             shell::ProcessError error;
                             // Problems come back through error, not the status: an engine error
                             // carries a prefix and text, anything else a text pointer, and
                             // neither set means success.
                             const clap_process_status status = instance.audio_processor->process(*process, error);
                             if (error.engine) {
                                 return Checked<clap_process_status>::failure(
                                     PluginError::own(error.engine->prefix(), error.engine->text()));
                             }
                             if (error.text == nullptr) return status;
                             return Checked<clap_process_status>::failure(PluginError::own(error.text));
                         });
}

const void* CLAP_ABI plugin_get_extension(const clap_plugin_t* plugin, const char* id) {
    // An unknown id returns null as a success, so it is not reported as an error.
    return instance_call(plugin, Access::ReadyOrInitialising, static_cast<const void*>(nullptr),
                         [&](PluginInstance&) -> Checked<const void*> { return find_extension(id); });
}

void CLAP_ABI plugin_on_main_thread(const clap_plugin_t* plugin) {
    instance_call_void(plugin, Access::Ready, [&](PluginInstance& instance) -> Checked<Unit> {
        // Warnings the audio thread queued print here, one tick after the block that raised them
        // (that block asked for this callback), whether or not the tick logs anything itself.
        log::drain_realtime();
        // The drain runs before the tick, so earlier audio-thread warnings print ahead of anything
        // the tick logs.
        shell::on_main_thread_tick(*instance.main_thread);
        return Unit{};
    });
}

} // namespace

// Wires every clap_plugin callback and points plugin_data back at this instance, which is how each
// callback and plugin_destroy find it.
PluginInstance::PluginInstance(const clap_host_t* host, const clap_plugin_descriptor_t* descriptor)
    : host_(host) {
    clap_plugin_.desc = descriptor;
    clap_plugin_.plugin_data = this;
    clap_plugin_.init = plugin_init;
    clap_plugin_.destroy = plugin_destroy;
    clap_plugin_.activate = plugin_activate;
    clap_plugin_.deactivate = plugin_deactivate;
    clap_plugin_.start_processing = plugin_start_processing;
    clap_plugin_.stop_processing = plugin_stop_processing;
    clap_plugin_.reset = plugin_reset;
    clap_plugin_.process = plugin_process;
    clap_plugin_.get_extension = plugin_get_extension;
    clap_plugin_.on_main_thread = plugin_on_main_thread;
}

PluginInstance::~PluginInstance() = default;

} // namespace nivora::plugin
