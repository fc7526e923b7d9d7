/*
 * Runs the CLAP entry lifecycle around one process-wide state. entry_init builds the descriptor on
 * the first call and counts later calls. entry_deinit counts down and releases the descriptor at
 * the last call. entry_get_factory hands out factories only while the entry is initialised. All
 * three take the same mutex, while current_descriptor reads an atomic copy of the pointer without
 * it. An exception caught at any boundary marks the state broken, after which init returns false
 * and get_factory returns null.
 */
#include "plugin/entry.h"

#include "framework/boundary.h"
#include "plugin/descriptor.h"
#include "plugin/factory.h"
#include "plugin/preset_discovery_factory.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>

namespace nivora::plugin {
namespace {

struct EntryState {
    std::mutex lock; // held for the whole of init, deinit and get_factory
    bool broken = false;
    bool initialised = false;
    std::uint64_t reference_count = 0;
    std::unique_ptr<Descriptor> descriptor;
    // Written under the lock; read by factory calls, which hosts make without the entry lock.
    std::atomic<const clap_plugin_descriptor_t*> published{nullptr};
};

EntryState& entry_state() {
    // A function-local static: built on first use and shared by every thread.
    static EntryState state;
    return state;
}

} // namespace

bool entry_init(const char* /*plugin_path*/) noexcept {
    auto& s = entry_state();
    std::lock_guard guard(s.lock);
    return catch_at_boundary(
        false,
        [&] {
            if (s.broken) return false;
            if (s.initialised) {
                ++s.reference_count;
                return true;
            }
            s.descriptor = std::make_unique<Descriptor>();
            // This release store pairs with the acquire load in current_descriptor, so a reader
            // who sees the pointer also sees the fully built Descriptor.
            s.published.store(s.descriptor->get(), std::memory_order_release);
            s.initialised = true;
            s.reference_count = 1;
            return true;
        },
        [&] { s.broken = true; });
}

void entry_deinit() noexcept {
    auto& s = entry_state();
    std::lock_guard guard(s.lock);
    catch_at_boundary_void(
        [&] {
            if (s.broken || !s.initialised) return;
            // For example, after two inits the first deinit drops the count from 2 to 1 and the
            // second tears down. Any further deinit returns at the initialised check.
            if (s.reference_count <= 1) {
                // The published pointer is cleared before the descriptor it points to is
                // destroyed.
                s.published.store(nullptr, std::memory_order_release);
                s.descriptor.reset();
                s.initialised = false;
                s.reference_count = 0;
            } else {
                --s.reference_count;
            }
        },
        [&] { s.broken = true; });
}

const void* entry_get_factory(const char* factory_id) noexcept {
    // A null id returns before the lock is taken.
    if (factory_id == nullptr) return nullptr;
    auto& s = entry_state();
    std::lock_guard guard(s.lock);
    return catch_at_boundary(
        static_cast<const void*>(nullptr),
        [&]() -> const void* {
            if (s.broken || !s.initialised) return nullptr;
            if (std::strcmp(factory_id, CLAP_PLUGIN_FACTORY_ID) == 0) return &plugin_factory();
            if (is_preset_discovery_factory_id(factory_id)) return &preset_discovery_factory();
            return nullptr;
        },
        [&] { s.broken = true; });
}

const clap_plugin_descriptor_t* current_descriptor() noexcept {
    return entry_state().published.load(std::memory_order_acquire);
}

} // namespace nivora::plugin
