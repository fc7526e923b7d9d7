/*
 * Loads the plug-in library through PluginLibrary and checks its CLAP entry point and factory from
 * a host's side: the entry's version and init/deinit counting, the one descriptor offered, how
 * create_plugin refuses bad arguments, and that creating and destroying an instance touches
 * neither host nor log.
 */
#include "tests/integration/plugin_fixture.h"

#include <gmock/gmock.h>

#include <cstring>

using namespace nivora::testing;
using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

// The entry reports CLAP 1.2.2, and before init get_factory returns null even for the plug-in
// factory id, as it does for a null id.
TEST(Entry, FactoryExistsOnlyWhileInitialisedAndCountsReferences) {
    PluginLibrary library;
    const clap_plugin_entry_t& entry = library.entry();
    EXPECT_EQ(entry.clap_version.major, 1u);
    EXPECT_EQ(entry.clap_version.minor, 2u);
    EXPECT_EQ(entry.clap_version.revision, 2u);
    EXPECT_EQ(entry.get_factory(CLAP_PLUGIN_FACTORY_ID), nullptr);
    EXPECT_EQ(entry.get_factory(nullptr), nullptr);

    // Init is counted: after two calls the first deinit keeps the factory and only the second
    // removes it, while the other factory ids stay unsupported throughout.
    ASSERT_TRUE(entry.init("ignored"));
    ASSERT_TRUE(entry.init("ignored"));
    EXPECT_NE(entry.get_factory(CLAP_PLUGIN_FACTORY_ID), nullptr);
    EXPECT_EQ(entry.get_factory("clap.plugin-factory-2"), nullptr);
    EXPECT_EQ(entry.get_factory("clap.plugin-invalidation-factory/1"), nullptr);
    entry.deinit();
    EXPECT_NE(entry.get_factory(CLAP_PLUGIN_FACTORY_ID), nullptr);
    entry.deinit();
    EXPECT_EQ(entry.get_factory(CLAP_PLUGIN_FACTORY_ID), nullptr);
    entry.deinit(); // unbalanced: ignored
    EXPECT_EQ(entry.get_factory(CLAP_PLUGIN_FACTORY_ID), nullptr);
}

TEST(Factory, OffersOneDescribedPlugin) {
    PluginLibrary library;
    const clap_plugin_factory_t* factory = library.factory();
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(factory->get_plugin_count(factory), 1u);
    // Index 1 is one past the single plug-in and yields null.
    EXPECT_EQ(factory->get_plugin_descriptor(factory, 1), nullptr);
    const clap_plugin_descriptor_t* d = factory->get_plugin_descriptor(factory, 0);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->clap_version.major, 1u);
    EXPECT_STREQ(d->id, "audio.vesk.nivora");
    EXPECT_STREQ(d->name, "Nivora");
    EXPECT_STREQ(d->vendor, "Vesk Audio");
    EXPECT_STREQ(d->url, "");
    EXPECT_STREQ(d->manual_url, "");
    EXPECT_STREQ(d->support_url, "");
    EXPECT_STREQ(d->version, "1.0.1");
    EXPECT_STREQ(d->description, "Sparkling Reverb");
    std::vector<std::string> features;
    // The features array is read up to its null terminator, so the three names must be followed by
    // nullptr.
    for (auto f = d->features; *f != nullptr; ++f) features.emplace_back(*f);
    EXPECT_EQ(features, (std::vector<std::string>{"audio-effect", "reverb", "stereo"}));
}

TEST(Factory, RefusesWrongIdsSilentlyAndNullPointersOnStandardError) {
    PluginLibrary library;
    const clap_plugin_factory_t* factory = library.factory();
    TestHost host;
    CaptureStderr();
    // Ids are matched exactly and case-sensitively: an upper-case id, a longer id and a null id
    // give null without writing to standard error or calling the host.
    EXPECT_EQ(factory->create_plugin(factory, host.clap(), "AUDIO.VESK.NIVORA"), nullptr);
    EXPECT_EQ(factory->create_plugin(factory, host.clap(), "audio.vesk.nivora.other"), nullptr);
    EXPECT_EQ(factory->create_plugin(factory, host.clap(), nullptr), nullptr);
    EXPECT_EQ(GetCapturedStderr(), "");
    EXPECT_TRUE(host.calls.empty());

    CaptureStderr();
    // A null host or a null factory is reported on standard error, one line per call, with the
    // null-factory line shared by three different methods.
    EXPECT_EQ(factory->create_plugin(factory, nullptr, "audio.vesk.nivora"), nullptr);
    EXPECT_EQ(factory->get_plugin_count(nullptr), 0u);
    EXPECT_EQ(factory->get_plugin_descriptor(nullptr, 0), nullptr);
    EXPECT_EQ(factory->create_plugin(nullptr, host.clap(), "audio.vesk.nivora"), nullptr);
    const char* null_factory =
        "[CLAP_PLUGIN_FACTORY_ERROR] Plugin factory method was called with null clap_plugin_factory pointer\n";
    EXPECT_EQ(GetCapturedStderr(),
              std::string("[CLAP_PLUGIN_FACTORY_ERROR] Plugin factory method was called with null clap_host pointer\n") +
                  null_factory + null_factory + null_factory);
}

TEST(Factory, CreateRunsNoPluginCodeAndCallsNoHostFunction) {
    PluginLibrary library;
    const clap_plugin_factory_t* factory = library.factory();
    TestHost host;
    const clap_plugin_t* plugin = factory->create_plugin(factory, host.clap(), "audio.vesk.nivora");
    ASSERT_NE(plugin, nullptr);
    EXPECT_TRUE(host.calls.empty());
    // The instance's descriptor pointer is the same one the factory hands out, and plugin_data is
    // already set though init has not been called.
    EXPECT_EQ(plugin->desc, factory->get_plugin_descriptor(factory, 0));
    EXPECT_NE(plugin->plugin_data, nullptr);
    plugin->destroy(plugin);
    EXPECT_TRUE(host.calls.empty());
    EXPECT_TRUE(host.logs.empty());
}
