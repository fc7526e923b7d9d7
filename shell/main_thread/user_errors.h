// User-facing errors waiting for the editor's acknowledgement, each with its own id.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace nivora::shell {

struct PendingError {
    std::uint32_t id = 0;
    std::string message; // may contain the editor's "$n" and "$p" marks

    bool operator==(const PendingError&) const = default;
};

// [main thread]
class UserErrors {
  public:
    // Logs "user-facing error: {message}" at error level, gives the error the next id (0, 1, ...)
    // and keeps it pending. Telling the editor is the caller's business.
    const PendingError& add(std::string message);

    // Removes the first pending error with this id; an unknown id logs "Editor sent
    // acknowledgement for unknown error id {id}" at warning level.
    void acknowledge(std::uint32_t id);

    const std::vector<PendingError>& pending() const { return pending_; }

  private:
    std::vector<PendingError> pending_;
    std::uint32_t next_id_ = 0;
};

} // namespace nivora::shell
