// The Factory folder as instances of the built plug-in leave it: written by the first, never
// touched again while the user has it.
#include "factory_fixture.h"
#include "product/presets/factory_presets.h"

#include <set>

namespace {

using namespace factory_test;

// Lists only the direct entries of one folder, so a subfolder counts as a single name. A set makes
// the comparison ignore the iteration order. fs::directory_iterator throws if the folder does not
// exist, so callers use this only where the folder must be there.
std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// The expected bank holds one ".nvr" name per factory preset. Two presets with the same name would
// collapse into one entry, which the size check in the first test would then catch.
std::set<std::string> bank_file_names() {
    std::set<std::string> names;
    for (const auto& preset : nivora::product::factory_presets())
        names.insert(std::string(preset.name) + ".nvr");
    return names;
}

} // namespace

TEST_F(FactoryTest, TheFirstInstanceWritesTheBankAndEachFileHoldsItsPresetsValues) {
    const clap_plugin_t* plugin = create();
    // Each test gets its own fixture and so a fresh temporary root. The only thing beside Factory
    // must therefore have come from this one instance.
    EXPECT_EQ(names_in(preset_folder()), std::set<std::string>{"Factory"}); // nothing left beside
    ASSERT_EQ(names_in(factory_folder()), bank_file_names());
    ASSERT_EQ(bank_file_names().size(), 16u);

    const auto* params =
        static_cast<const clap_plugin_params_t*>(plugin->get_extension(plugin, CLAP_EXT_PARAMS));
    for (const auto& preset : nivora::product::factory_presets()) {
        ASSERT_TRUE(load(plugin, factory_folder() / (std::string(preset.name) + ".nvr")))
            << preset.name;
        for (const auto& [id, value] : nivora::product::plain_values(preset.settings)) {
            double loaded = -1.0;
            EXPECT_TRUE(params->get_value(plugin, id, &loaded));
            EXPECT_EQ(loaded, value) << preset.name << ", parameter " << id;
        }
    }
}

TEST_F(FactoryTest, AFactoryFolderTheUserHasIsLeftAsItIs) {
    // The Factory folder exists before any instance starts. The plug-in must treat it as the
    // user's and neither add the bank's files nor alter this one.
    const fs::path mine = temp.write("Vesk Audio/Nivora/Presets/Factory/Mine.nvr", "my bytes");
    create();
    EXPECT_EQ(names_in(factory_folder()), std::set<std::string>{"Mine.nvr"});
    EXPECT_EQ(read(mine), "my bytes");
}

// Traces three states across successive instances. With one file deleted, the other 15 stay and
// nothing is rewritten. With the folder present but empty, it stays empty. With the folder gone,
// the whole bank is written again.
TEST_F(FactoryTest, DeletedPresetsStayDeletedAndADeletedFolderComesBack) {
    create();
    const fs::path deleted = factory_folder() / "Dark Hall.nvr";
    // fs::remove returns true only when it removed something, so this also proves that the first
    // instance wrote that file.
    ASSERT_TRUE(fs::remove(deleted));
    create();
    EXPECT_FALSE(fs::exists(deleted));
    EXPECT_EQ(names_in(factory_folder()).size(), 15u);

    for (const auto& name : names_in(factory_folder()))
        fs::remove(factory_folder() / name);
    create();
    EXPECT_TRUE(names_in(factory_folder()).empty());

    // Only the now-empty folder itself is left to delete here; fs::remove removes a directory only
    // when it is empty.
    fs::remove(factory_folder());
    create();
    EXPECT_EQ(names_in(factory_folder()), bank_file_names());
}
