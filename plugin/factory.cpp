/*
 * Implements the CLAP plug-in factory for a single plug-in: the count is one, index 0 yields the
 * current descriptor, and creation builds a PluginInstance and hands the host its clap_plugin
 * record. Each entry point runs through factory_call, so a null factory is reported and answered
 * with the failure value, and an exception is caught and reported as a factory panic instead of
 * crossing into the host.
 */
#include "plugin/factory.h"

#include "framework/boundary.h"
#include "plugin/entry.h"
#include "plugin/plugin_instance.h"
#include "plugin/report_error.h"

#include <cstring>

namespace nivora::plugin {
namespace {

// No instance exists yet, so problems go to report_factory_error rather than the per-instance
// reporter.
template <class R, class Body>
R factory_call(R failure, Body&& body) noexcept {
    return catch_at_boundary(failure, std::forward<Body>(body),
                             [] { report_factory_error("Plugin factory panicked"); });
}

void report_null_factory() {
    report_factory_error("Plugin factory method was called with null clap_plugin_factory pointer");
}

uint32_t CLAP_ABI get_plugin_count(const clap_plugin_factory_t* factory) {
    return factory_call(0u, [&]() -> uint32_t {
        if (factory == nullptr) {
            report_null_factory();
            return 0;
        }
        return 1;
    });
}

const clap_plugin_descriptor_t* CLAP_ABI get_plugin_descriptor(const clap_plugin_factory_t* factory,
                                                               uint32_t index) {
    return factory_call(static_cast<const clap_plugin_descriptor_t*>(nullptr),
                        [&]() -> const clap_plugin_descriptor_t* {
                            if (factory == nullptr) {
                                report_null_factory();
                                return nullptr;
                            }
                            // Example: index 1 returns null, matching a count of one.
                            return index == 0 ? current_descriptor() : nullptr;
                        });
}

const clap_plugin_t* CLAP_ABI create_plugin(const clap_plugin_factory_t* factory,
                                            const clap_host_t* host, const char* id) {
    return factory_call(static_cast<const clap_plugin_t*>(nullptr), [&]() -> const clap_plugin_t* {
        if (factory == nullptr) {
            report_null_factory();
            return nullptr;
        }
        if (host == nullptr) {
            report_factory_error("Plugin factory method was called with null clap_host pointer");
            return nullptr;
        }
        const clap_plugin_descriptor_t* descriptor = current_descriptor();
        // A null or different id, or a missing descriptor, returns null without any report.
        if (id == nullptr || descriptor == nullptr || std::strcmp(id, descriptor->id) != 0) {
            return nullptr;
        }
        // Owned by the host from here on; freed by the plug-in's destroy.
        auto* instance = new PluginInstance(host, descriptor);
        // plugin_data in that record points back at the instance, which is how plugin_destroy
        // finds it to delete.
        return instance->clap();
    });
}

const clap_plugin_factory_t factory_table = {get_plugin_count, get_plugin_descriptor, create_plugin};

} // namespace

const clap_plugin_factory_t& plugin_factory() { return factory_table; }

} // namespace nivora::plugin
