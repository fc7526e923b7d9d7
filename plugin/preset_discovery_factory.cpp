/*
 * Exposes a preset discovery factory table whose three callbacks describe and create a single
 * provider. Each callback's body runs through catch_at_boundary with the value to return on
 * failure and a handler that reports a panic on stderr. A null factory pointer is reported the
 * same way by null_factory, and the callback returns its failure value. get_descriptor and create
 * accept only index 0 and the provider's own id, and create passes the indexer on to
 * create_preset_provider.
 */
#include "plugin/preset_discovery_factory.h"

#include "framework/boundary.h"
#include "plugin/preset_provider.h"
#include "plugin/report_error.h"

#include <cstring>

namespace nivora::plugin {
namespace {

template <class R, class Body>
R factory_call(R failure, Body&& body) noexcept {
    return catch_at_boundary(failure, std::forward<Body>(body),
                             [] { report_factory_error("Preset discovery factory panicked"); });
}

// Returns true after reporting, so every caller can bail out with its own failure value in one
// test.
bool null_factory(const clap_preset_discovery_factory_t* factory) {
    if (factory != nullptr) return false;
    report_factory_error(
        "Preset discovery factory method was called with null clap_preset_discovery_factory "
        "pointer");
    return true;
}

uint32_t CLAP_ABI count(const clap_preset_discovery_factory_t* factory) {
    // One provider for a valid factory, none for a null one.
    return factory_call(0u, [&]() -> uint32_t { return null_factory(factory) ? 0 : 1; });
}

const clap_preset_discovery_provider_descriptor_t* CLAP_ABI
get_descriptor(const clap_preset_discovery_factory_t* factory, uint32_t index) {
    using Descriptor = const clap_preset_discovery_provider_descriptor_t*;
    return factory_call(static_cast<Descriptor>(nullptr), [&]() -> Descriptor {
        // Any index but 0 yields null without a report.
        if (null_factory(factory) || index != 0) return nullptr;
        return &preset_provider_descriptor();
    });
}

const clap_preset_discovery_provider_t* CLAP_ABI
create(const clap_preset_discovery_factory_t* factory,
       const clap_preset_discovery_indexer_t* indexer, const char* provider_id) {
    using Provider = const clap_preset_discovery_provider_t*;
    return factory_call(static_cast<Provider>(nullptr), [&]() -> Provider {
        if (null_factory(factory)) return nullptr;
        if (indexer == nullptr) {
            report_factory_error(
                "Preset discovery factory method was called with null indexer pointer");
            return nullptr;
        }
        // The null check must come first, since comparing with the string_view builds a view from
        // the pointer; an unknown id returns null quietly, unlike a null indexer.
        if (provider_id == nullptr || preset_provider_id != provider_id) return nullptr;
        return create_preset_provider(indexer);
    });
}

// Field order follows clap_preset_discovery_factory_t: count, get_descriptor, create.
const clap_preset_discovery_factory_t factory_table = {count, get_descriptor, create};

} // namespace

bool is_preset_discovery_factory_id(const char* factory_id) {
    // An id matches only if it equals one of the two strings exactly.
    return std::strcmp(factory_id, CLAP_PRESET_DISCOVERY_FACTORY_ID) == 0 ||
           std::strcmp(factory_id, CLAP_PRESET_DISCOVERY_FACTORY_ID_COMPAT) == 0;
}

const clap_preset_discovery_factory_t& preset_discovery_factory() {
    return factory_table;
}

} // namespace nivora::plugin
