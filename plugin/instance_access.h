// The checks every instance callback makes before doing its work, and the boundary around it.
#pragma once

#include "framework/boundary.h"
#include "framework/result.h"
#include "plugin/plugin_error.h"
#include "plugin/plugin_instance.h"
#include "plugin/report_error.h"

#include <clap/all.h>

namespace nivora::plugin {

enum class Access {
    Ready,               // every callback but get_extension
    ReadyOrInitialising, // get_extension is answered during init
};

template <class T>
using Checked = Result<T, PluginError>;

// Null plug-in, null plugin_data, then the lifecycle state.
Checked<PluginInstance*> check_instance(const clap_plugin_t* plugin, Access access);

// Runs `body(instance)` after the checks. A refusal or an error the body returns is reported
// and `failure` returned; an escaping exception becomes "Plugin panicked".
template <class R, class Body>
R instance_call(const clap_plugin_t* plugin, Access access, R failure, Body&& body) noexcept {
    return catch_at_boundary(
        failure,
        [&]() -> R {
            auto instance = check_instance(plugin, access);
            if (!instance) {
                report_error(plugin, instance.error());
                return failure;
            }
            Checked<R> result = body(**instance);
            if (!result) {
                report_error(plugin, result.error());
                return failure;
            }
            return *result;
        },
        [&] { report_panic(plugin); });
}

template <class Body>
void instance_call_void(const clap_plugin_t* plugin, Access access, Body&& body) noexcept {
    (void)instance_call(plugin, access, Unit{}, std::forward<Body>(body));
}

} // namespace nivora::plugin
