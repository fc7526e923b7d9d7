// A project's state blob through the host's load callback (clap.state load), into an instance
// with its preset and undo modules. Whatever loads, and whatever state a refused blob leaves
// behind, must save, and that save must open in a fresh instance and save to the same bytes: a
// project that opens must survive being saved again.
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Instance instance;
    fuzz::InputStream in{std::span<const std::uint8_t>(data, size)};
    const bool loaded = nivora::shell::load_host_state(*instance.main, in.clap).ok();
    if (loaded) fuzz::require_project_round_trip(instance);
    // The follow-up tick a host load asks for restores the preset baseline from the history.
    nivora::shell::on_main_thread_tick(*instance.main);
    fuzz::require_project_round_trip(instance);
    return 0;
}
