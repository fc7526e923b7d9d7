// Writing the factory bank when instances meet: a rename lost to another writer, two writers at
// once, and a folder where nothing can be written.
#include "shell/presets/factory_folder.h"

#include "instance_fixture.h"
#include "product/presets/factory_presets.h"

#include <atomic>
#include <set>
#include <thread>

using namespace presets_test;

namespace {

// The names directly inside `folder`, without recursing. A set is used so that tests compare them
// regardless of listing order.
std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

} // namespace

TEST(FactoryFolder, AWriterThatLosesTheRenameKeepsTheWinnersFolderAndLeavesNothing) {
    TempFolder temp;
    // A finished Factory folder already in place, standing for another writer that got there
    // first.
    const fs::path theirs = temp.write("Presets/Factory/Small Room.nvr", "the winner's bytes");
    CapturedLog log;
    write_factory_folder(temp.path() / "Presets" / "Factory");
    // Only "Factory" is left in Presets, so the losing writer removed its own working folder.
    EXPECT_EQ(names_in(temp.path() / "Presets"), std::set<std::string>{"Factory"});
    EXPECT_EQ(names_in(temp.path() / "Presets" / "Factory"),
              std::set<std::string>{"Small Room.nvr"});
    // The file still has the winner's contents, so nothing of the loser's was written over it.
    std::ifstream in(theirs, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the winner's bytes");
    // Losing the race counts as normal and is not logged as an error.
    EXPECT_FALSE(log.contains("error"));
}

TEST(FactoryFolder, TwoInstancesStartingAtOnceLeaveOneWholeBank) {
    CapturedLog log;
    // Eight rounds, to raise the chance that the two writers really overlap at least once.
    for (int round = 0; round < 8; ++round) {
        TempFolder temp;
        const fs::path folder = temp.path() / "Presets";
        fs::create_directories(folder);
        std::atomic<int> ready{0};
        // Each thread checks in, then spins until both have, so the two installs start as close
        // together as possible.
        const auto start = [&] {
            ready.fetch_add(1);
            while (ready.load() < 2)
                std::this_thread::yield();
            install_factory_presets(folder);
        };
        std::thread other(start);
        start();
        other.join();
        EXPECT_EQ(names_in(folder), std::set<std::string>{"Factory"});
        // The surviving bank holds exactly one file per entry of factory_presets().
        EXPECT_EQ(names_in(folder / "Factory").size(), nivora::product::factory_presets().size());
    }
    EXPECT_FALSE(log.contains("error"));
}

#ifdef __linux__
TEST(FactoryFolder, AFolderThatTakesNothingIsLoggedAndNothingEscapes) {
    // procfs refuses new entries even to root.
    CapturedLog log;
    // The failure must come out as this logged line; the call itself returns normally.
    install_factory_presets("/proc/self");
    EXPECT_TRUE(
        log.contains("error vesk_plugin::shell::main_thread: Error writing factory presets: "));
}
#endif
