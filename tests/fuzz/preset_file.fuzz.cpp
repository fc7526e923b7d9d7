// Preset files as users pass them around: any bytes as a file inside the preset folder, loaded
// through the pending-load path of the tick (as a chosen preset is). The host must hear only
// sane events and the project must still save and open again.
#include "fuzz_support.h"

#include <fstream>
#include <unistd.h>

namespace {

// One folder per process for the file under test, removed at exit.
class PresetFolder {
public:
    PresetFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "nivora-preset-fuzz-XXXXXX").string();
        fuzz::require(mkdtemp(pattern.data()) != nullptr, "cannot create a temporary folder");
        path = pattern;
    }
    ~PresetFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::filesystem::path path;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const PresetFolder folder;
    const auto file = folder.path / "Fuzzed.nvr";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        fuzz::require(out.good(), "cannot write the preset file");
    }

    fuzz::Instance instance(folder.path);
    instance.activate();
    fuzz::HostView host;
    instance.presets->request_load(file);
    nivora::shell::on_main_thread_tick(*instance.main);
    host.drain(instance);
    fuzz::require_project_round_trip(instance);
    return 0;
}
