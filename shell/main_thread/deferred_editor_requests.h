// Requests for the editor that main-thread code outside the tick queues; the tick carries them
// out in queue order (a user-facing error, an editor event, a native popup menu).
#pragma once

#include "shell/main_thread/editor_event.h"

#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace nivora::shell {

struct UserErrorRequest {
    std::string message;
};

// A native popup menu at a position in the editor (CSS pixels from its top-left corner).
struct PopupMenuRequest {
    double x = 0.0;
    double y = 0.0;
    std::vector<std::string> items;
};

using DeferredEditorRequest = std::variant<UserErrorRequest, EditorEvent, PopupMenuRequest>;

// [main thread]
class DeferredEditorRequests {
  public:
    void push(DeferredEditorRequest request) { requests_.push_back(std::move(request)); }
    std::vector<DeferredEditorRequest> take_all() { return std::exchange(requests_, {}); }
    bool empty() const { return requests_.empty(); }

  private:
    std::vector<DeferredEditorRequest> requests_;
};

} // namespace nivora::shell
