// Opening a folder or a web address with the user's default application. Never through a
// shell: the target is passed as one argument, so no character in it is interpreted.
#pragma once

#include "framework/result.h"

#include <string>

namespace nivora::platform {

// [main thread] Starts the system's opener for `target` (a path or an address) and returns
// without waiting for it; fails when it cannot be started.
Result<Unit> open_with_system(const std::string& target);

} // namespace nivora::platform
