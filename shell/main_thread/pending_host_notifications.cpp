#include "shell/main_thread/pending_host_notifications.h"

namespace nivora::shell {

void PendingHostNotifications::append(const ParamEvent& event) {
    if (event.kind == ParamEventKind::Value) {
        for (auto it = events_.rbegin(); it != events_.rend(); ++it) {
            if (it->param_id != event.param_id) continue;
            if (it->kind == ParamEventKind::Value) events_.erase(std::next(it).base());
            break;
        }
    }
    events_.push_back(event);
}

} // namespace nivora::shell
