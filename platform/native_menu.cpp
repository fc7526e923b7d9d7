/*
 * Keeps the process-wide queue of chosen menu ids, each marked with its owner, behind one mutex.
 * post appends, take removes one owner's ids oldest first, and discard is take with the result
 * dropped.
 */
#include "platform/native_menu.h"

#include <algorithm>
#include <atomic>

namespace nivora::platform {

MenuEventChannel& MenuEventChannel::global() {
    static MenuEventChannel channel;
    return channel;
}

std::uint64_t MenuEventChannel::new_owner() {
    // Written and read by whichever main thread builds an instance; only uniqueness matters.
    static std::atomic<std::uint64_t> next{1};
    // Starts at 1, so 0, MenuPopup's default owner, is never handed out.
    return next.fetch_add(1, std::memory_order_relaxed);
}

void MenuEventChannel::post(std::uint64_t owner, std::string id) {
    std::lock_guard lock(mutex_);
    events_.push_back({owner, std::move(id)});
}

std::vector<std::string> MenuEventChannel::take(std::uint64_t owner) {
    std::vector<std::string> ids;
    std::lock_guard lock(mutex_);
    // stable_partition keeps both groups in order, so everything from rest on is this owner's,
    // oldest first.
    const auto rest = std::stable_partition(events_.begin(), events_.end(),
                                            [&](const Event& e) { return e.owner != owner; });
    for (auto it = rest; it != events_.end(); ++it)
        ids.push_back(std::move(it->id));
    events_.erase(rest, events_.end());
    return ids;
}

void MenuEventChannel::discard(std::uint64_t owner) {
    (void)take(owner);
}

} // namespace nivora::platform
