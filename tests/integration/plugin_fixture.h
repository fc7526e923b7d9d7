// A loaded plug-in library and one host, with helpers to create and drive an instance.
#pragma once

#include "tests/host/event_lists.h"
#include "tests/host/test_host.h"

#include <gtest/gtest.h>

#include <memory>

namespace nivora::testing {

class PluginTest : public ::testing::Test {
protected:
    // Each test ends by destroying its instance, whether or not it is still active.
    void TearDown() override { destroy(); }

    const clap_plugin_t* create(HostOptions options = {}) {
        host = std::make_unique<TestHost>(options);
        factory = library.factory();
        // Each call builds a fresh TestHost, replacing any earlier one, and always instantiates
        // the factory's first descriptor.
        plugin = factory->create_plugin(factory, host->clap(), factory->get_plugin_descriptor(factory, 0)->id);
        return plugin;
    }
    const clap_plugin_t* create_and_init(HostOptions options = {}) {
        create(options);
        // An init failure is recorded with EXPECT, not ASSERT, so the test goes on with that
        // instance.
        EXPECT_TRUE(plugin->init(plugin));
        return plugin;
    }
    void destroy() {
        // Resetting to null lets TearDown run after an explicit destroy without destroying twice.
        if (plugin != nullptr) plugin->destroy(plugin);
        plugin = nullptr;
    }
    template <class T>
    const T* extension(const char* id) {
        // Yields null when the plug-in does not offer the id.
        return static_cast<const T*>(plugin->get_extension(plugin, id));
    }
    // The host-log records since the last clear, as "severity: text".
    std::vector<std::string> log_lines() const {
        std::vector<std::string> out;
        for (const auto& r : host->logs) out.push_back(std::to_string(r.severity) + ": " + r.message);
        return out;
    }

    PluginLibrary library;
    std::unique_ptr<TestHost> host;
    const clap_plugin_factory_t* factory = nullptr;
    const clap_plugin_t* plugin = nullptr;
};

// Builds a host-misbehaving line in the same "severity: text" form that log_lines produces, for
// direct comparison.
inline std::string host_misbehaving(const std::string& text) {
    return std::to_string(CLAP_LOG_HOST_MISBEHAVING) + ": " + text;
}

} // namespace nivora::testing
