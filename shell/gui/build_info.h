// What the editor shows about this build, fixed when the plug-in is built.
#pragma once

#include <string_view>

namespace nivora::shell::gui {

struct BuildInfo {
    std::string_view version;       // "1.0.1"
    std::string_view build_date;    // RFC 2822, e.g. "Sun, 12 Jul 2026 18:31:51 +0000"
    std::string_view build_profile; // "release" or "debug"
    std::string_view build_target;  // e.g. "x86_64-unknown-linux-gnu"
    std::string_view plugin_format; // "CLAP"
};

const BuildInfo& build_info();

} // namespace nivora::shell::gui
