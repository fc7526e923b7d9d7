#include "shell/gui/build_info.h"

// The build passes these in (shell/CMakeLists.txt); the fallbacks keep other builds compiling.
#ifndef NIVORA_VERSION
#define NIVORA_VERSION "1.0.1"
#endif
#ifndef NIVORA_BUILD_DATE
#define NIVORA_BUILD_DATE "Thu, 01 Jan 1970 00:00:00 +0000"
#endif
#ifndef NIVORA_BUILD_PROFILE
#define NIVORA_BUILD_PROFILE "release"
#endif
#ifndef NIVORA_BUILD_TARGET
#define NIVORA_BUILD_TARGET "unknown"
#endif

namespace nivora::shell::gui {

const BuildInfo& build_info() {
    static constexpr BuildInfo info{NIVORA_VERSION, NIVORA_BUILD_DATE, NIVORA_BUILD_PROFILE,
                                    NIVORA_BUILD_TARGET, "CLAP"};
    return info;
}

} // namespace nivora::shell::gui
