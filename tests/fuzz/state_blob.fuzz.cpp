// A project's state blob through the host's load callback (clap.state load), with every domain
// an instance can hold. Whatever loads must save, and that save must load into a fresh instance
// and save to the same bytes: a project that opens must survive being saved again.
#include "fuzz_support.h"
#include "shell/state/host_state.h"

namespace {

std::vector<std::uint8_t> save(fuzz::Instance& instance) {
    fuzz::OutputStream out;
    fuzz::require(nivora::shell::save_host_state(*instance.main, out.clap).ok(), "a loaded state does not save");
    return std::move(out.data);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Instance first;
    fuzz::InputStream in{std::span<const std::uint8_t>(data, size)};
    if (!nivora::shell::load_host_state(*first.main, in.clap).ok()) {
        // A refused blob may leave the domains before the error applied; the instance still works.
        nivora::shell::on_main_thread_tick(*first.main);
        (void)save(first);
        return 0;
    }
    const auto saved = save(first);
    // The follow-up tick a host load asks for.
    nivora::shell::on_main_thread_tick(*first.main);

    fuzz::Instance second;
    fuzz::InputStream again{saved};
    fuzz::require(nivora::shell::load_host_state(*second.main, again.clap).ok(), "a saved state does not load");
    fuzz::require(save(second) == saved, "a saved state does not save to the same bytes");
    return 0;
}
