// The built plug-in with its preset root in a fresh temporary folder: instances are created and
// initialised through clap_entry, as a host does, and the test looks at the folder they leave.
#pragma once

#include "temp_folder.h"
#include "tests/host/environment.h"
#include "tests/host/test_host.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace factory_test {

namespace fs = std::filesystem;

class FactoryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (const char* before = std::getenv("PROGRAMDATA")) program_data_before = before;
        nivora::testing::set_environment("PROGRAMDATA", temp.path().string());
        factory = library.factory();
    }
    void TearDown() override {
        for (const clap_plugin_t* plugin : plugins)
            plugin->destroy(plugin);
        if (program_data_before) {
            nivora::testing::set_environment("PROGRAMDATA", *program_data_before);
        } else {
            nivora::testing::unset_environment("PROGRAMDATA");
        }
    }

    // A new instance, initialised; it lives until the test ends.
    const clap_plugin_t* create() {
        const clap_plugin_t* plugin = factory->create_plugin(
            factory, host.clap(), factory->get_plugin_descriptor(factory, 0)->id);
        plugins.push_back(plugin);
        EXPECT_TRUE(plugin->init(plugin));
        return plugin;
    }

    fs::path preset_folder() const { return temp.path() / "Vesk Audio" / "Nivora" / "Presets"; }
    fs::path factory_folder() const { return preset_folder() / "Factory"; }

    static std::string read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // Loads a preset file as the host loads a project: a preset is a state blob.
    static bool load(const clap_plugin_t* plugin, const fs::path& file) {
        struct Stream {
            std::string data;
            std::size_t position = 0;
        } stream{read(file)};
        const clap_istream_t in{
            &stream, [](const clap_istream_t* s, void* buffer, uint64_t size) -> int64_t {
                auto& self = *static_cast<Stream*>(s->ctx);
                const std::size_t n = std::min<std::size_t>(size, self.data.size() - self.position);
                std::memcpy(buffer, self.data.data() + self.position, n);
                self.position += n;
                return static_cast<int64_t>(n);
            }};
        const auto* state =
            static_cast<const clap_plugin_state_t*>(plugin->get_extension(plugin, CLAP_EXT_STATE));
        return state->load(plugin, &in);
    }

    presets_test::TempFolder temp;
    nivora::testing::PluginLibrary library;
    nivora::testing::TestHost host;
    const clap_plugin_factory_t* factory = nullptr;
    std::vector<const clap_plugin_t*> plugins;
    std::optional<std::string> program_data_before;
};

} // namespace factory_test
