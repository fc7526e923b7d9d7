/*
 * Keeps user-facing errors pending in the order they were added, each tagged with a rising id; add
 * logs and appends, while acknowledge erases one matching entry or logs an id it does not find.
 */
#include "shell/main_thread/user_errors.h"

#include "framework/json/json_number.h"
#include "framework/log/logger.h"

#include <algorithm>

namespace nivora::shell {
namespace {
constexpr std::string_view log_target = "vesk_plugin::shell::main_thread";
}

const PendingError& UserErrors::add(std::string message) {
    log::write(log::Level::Error, log_target, "user-facing error: " + message);
    pending_.push_back({next_id_, std::move(message)});
    ++next_id_; // wraps after 2^32 errors, long after the first ones were acknowledged
    // The reference points into the vector, so a later add or acknowledge can invalidate it.
    return pending_.back();
}

void UserErrors::acknowledge(std::uint32_t id) {
    // The search runs from the front, so if wrapped ids ever repeat, the oldest entry with that id
    // is the one removed.
    const auto it = std::find_if(pending_.begin(), pending_.end(),
                                 [&](const PendingError& error) { return error.id == id; });
    if (it == pending_.end()) {
        log::write(log::Level::Warn, log_target,
                   "Editor sent acknowledgement for unknown error id " + json::unsigned_text(id));
        return;
    }
    pending_.erase(it);
}

} // namespace nivora::shell
