/*
 * Watcher bookkeeping and the in-memory payload helper that every domain shares.
 */
#include "framework/state/state_domain.h"

namespace nivora::state {

std::shared_ptr<DomainWatcher> StateDomain::add_watcher() {
    auto watcher = std::make_shared<DomainWatcher>();
    // The domain keeps a shared reference, so the watcher still receives bits after the caller
    // drops its own.
    watchers_.push_back(watcher);
    return watcher;
}

void StateDomain::notify_watchers(std::uint8_t bits) {
    for (const auto& watcher : watchers_)
        watcher->set(bits);
}

Result<Bytes> StateDomain::domain_payload() const {
    BytesWriter writer;
    auto written = write_payload(writer);
    if (!written) return Result<Bytes>::failure(written.error());
    return writer.take();
}

} // namespace nivora::state
